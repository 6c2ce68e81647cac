#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# quarnelo at an interactive cmd prompt (wine's, in tmux), as a user types it:
# --version, --bogus and --headless each print before the next prompt, the
# headless run takes the typed keys alone, and %ERRORLEVEL% holds 0, 2, 0.
#   prompt_run.sh BIN_DIR EMULATOR...   (BIN_DIR holds quarnelo.com and .exe)
set -euo pipefail
bin=$1
shift
[[ -f $bin/quarnelo.com && -f $bin/quarnelo.exe ]] || { echo "no quarnelo.com and .exe in $bin" >&2; exit 1; }
server=quarnelo-prompt-$$
script=$(mktemp)
trap 'tmux -L "$server" kill-server 2>/dev/null || true; rm -f "$script"' EXIT
{
  printf 'cd %q || exit 1\nexec' "$bin"
  printf ' %q' "$@" cmd
  printf '\n'
} >"$script"
tmux -L "$server" -f /dev/null new-session -d -x 120 -y 60 "bash $script"

pane() {
  tmux -L "$server" capture-pane -p -S -200 -J 2>/dev/null | sed 's/[[:space:]]*$//' | grep -v '^$' || true
}
# Waits (up to 180 s, for a loaded machine) until the pane's last line is a
# prompt, the $1-th prompt counted from the start.
prompts() { pane | grep -c '^[A-Z]:\\.*>' || true; }
wait_prompt() {
  local wanted=$1 waited=0
  until [[ $(prompts) -ge $wanted ]] && pane | tail -1 | grep -q '^[A-Z]:\\.*>$'; do
    tmux -L "$server" has-session 2>/dev/null || { echo "wine cmd ended (see $script)" >&2; exit 1; }
    sleep 0.5
    waited=$((waited + 1))
    if ((waited > 360)); then
      echo "no prompt number $wanted; the pane:" >&2
      pane >&2
      exit 1
    fi
  done
}
type_line() { tmux -L "$server" send-keys -l "$1"; tmux -L "$server" send-keys Enter; }

# The output of the command typed at prompt $1: the lines from it to the next prompt.
between() {
  pane | awk -v n="$1" '/^[A-Z]:\\.*>/ { seen++ } seen == n { print } seen > n { exit }'
}

failures=0
check() {  # $1 what, $2 the text expected in the output of prompt $3
  if ! between "$3" | grep -qF -- "$2"; then
    echo "FAIL: $1: no '$2' before the next prompt; the pane:" >&2
    pane >&2
    failures=$((failures + 1))
  fi
}

wait_prompt 1
n=1
for case in "--version:quarnelo 1.0:0" "--bogus:unrecognized option '--bogus':2"; do
  IFS=: read -r option text status <<<"$case"
  type_line "quarnelo $option"
  wait_prompt $((n + 1))
  check "quarnelo $option" "$text" $n
  type_line "echo status=%ERRORLEVEL%"
  wait_prompt $((n + 2))
  check "quarnelo $option's status" "status=$status" $((n + 1))
  n=$((n + 2))
done

# Headless: a key for the final wait once the sweep is over, another for
# the end prompt; neither may reach cmd.
type_line "quarnelo --headless"
waited=0
until pane | tail -1 | grep -q '^pass '; do
  sleep 0.5; waited=$((waited + 1))
  ((waited < 360)) || { echo "no progress line; the pane:" >&2; pane >&2; exit 1; }
done
# The sweep is over once the progress line stands still for 2 s.
last="" still=0
while ((still < 4)); do
  line=$(pane | tail -1)
  if [[ $line == "$last" ]]; then still=$((still + 1)); else still=0; last=$line; fi
  sleep 0.5; waited=$((waited + 1))
  ((waited < 720)) || { echo "the sweep did not end; the pane:" >&2; pane >&2; exit 1; }
done
tmux -L "$server" send-keys x
sleep 2
tmux -L "$server" send-keys y
wait_prompt $((n + 1))
check "quarnelo --headless" "Result:" $n
type_line "echo status=%ERRORLEVEL%"
wait_prompt $((n + 2))
check "quarnelo --headless's status" "status=0" $((n + 1))
# The keys went to the program alone: the prompt after it holds the echo as typed.
if ! between $((n + 1)) | head -1 | grep -q '>echo status=%ERRORLEVEL%$'; then
  echo "FAIL: a key typed for the program reached cmd; the pane:" >&2
  pane >&2
  failures=$((failures + 1))
fi
((failures == 0)) && echo "the prompt waited for --version, --bogus and --headless, with statuses 0, 2 and 0"
exit $((failures > 0))
