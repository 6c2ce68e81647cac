// SPDX-License-Identifier: GPL-2.0-or-later
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/platform/terminal_modes.hpp"
#include "screen_runtime/terminal/frontend.hpp"

namespace screen_runtime::terminal {
namespace {

constexpr int escape_delay_ms = 25;  // Escape alone vs. the start of a sequence
constexpr int idle_poll_ms = 100;    // a wake comes sooner; this bounds a lost one

// Unicode glyphs need a UTF-8 locale; without one only ASCII is shown.
bool use_environment_locale() {
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

}  // namespace

std::string unusable_reason() {
    if (!isatty(0) || !isatty(1))
        return "standard input and output are not both a terminal";
    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == '\0')
        return "TERM is not set";
    if (std::strcmp(type, "dumb") == 0)
        return "the terminal (TERM=dumb) cannot place characters";
    int error = 0;
    TERMINAL* const previous = cur_term;
    if (setupterm(type, 1, &error) != OK)
        return std::string("the terminal type '") + type + "' is unknown here";
    const char* move = tigetstr(const_cast<char*>("cup"));
    const bool addressable = move != nullptr && move != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    set_curterm(previous);
    if (!addressable)
        return std::string("the terminal type '") + type + "' cannot move the cursor";
    return {};
}

std::string restore_sequence() {
    int error = 0;
    TERMINAL* const previous = cur_term;
    const char* type = std::getenv("TERM");
    if (type == nullptr || setupterm(type, 1, &error) != OK)
        return {};
    std::string bytes;
    // Keypad, colours, cursor, then the shell's screen, as endwin leaves them.
    for (const char* name : {"rmkx", "sgr0", "op", "cnorm", "rmcup"}) {
        const char* capability = tigetstr(const_cast<char*>(name));
        if (capability != nullptr && capability != reinterpret_cast<char*>(-1))
            bytes += without_padding(capability);
    }
    del_curterm(cur_term);
    set_curterm(previous);
    return bytes;
}

std::string without_padding(const char* capability) {
    std::string bytes;
    for (const char* p = capability; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = p + 2;
            while (*end != '\0' && std::strchr("0123456789.*/", *end) != nullptr)
                ++end;
            if (*end == '>' && end > p + 2) {
                p = end;  // a delay for slow terminals, not bytes to send
                continue;
            }
        }
        bytes += *p;
    }
    return bytes;
}


std::string frontend::start(host& h) {
    host_ = &h;
    // Nothing may change on the terminal yet: until run(), Ctrl+C is still
    // the terminal's interrupt, which the runtime takes as a close.
    if (std::string why = terminal::unusable_reason(); !why.empty())
        return why;
    if (pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0)
        return std::string("cannot make a pipe: ") + std::strerror(errno);
    unicode_ = use_environment_locale();
    restore_bytes_ = terminal::restore_sequence();
    return {};
}

bool frontend::take_over() {
    std::lock_guard lock(curses_mutex_);
    if (state_ != terminal_state::not_taken)
        return state_ == terminal_state::taken;
    state_ = terminal_state::given_back;  // one try: a failure is not repeated
    if (!unicode_)
        std::fprintf(stderr,
                     "quarnelo: the locale's character set is %s, not UTF-8: the screen's symbols "
                     "and line drawing show as '?' (LANG=C.UTF-8 shows them)\n",
                     nl_langinfo(CODESET));
    // Before curses changes anything, so that no moment is left unguarded.
    platform::guard_terminal(1, restore_bytes_.data(), restore_bytes_.size());
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        platform::release_terminal();
        std::fputs("quarnelo: curses cannot drive this terminal\n", stderr);
        return false;
    }
    state_ = terminal_state::taken;
    raw();  // Ctrl+C, Ctrl+Z and Ctrl+S arrive as keys, not as signals
    noecho();
    nonl();  // Enter gives 13, not 10
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    leaveok(stdscr, TRUE);
    curs_set(0);
    set_escdelay(escape_delay_ms);
    painter_.set_up(unicode_);
    terminal::bind_terminal_keys(keys_);
    painter_.draw(frame_);  // black until the first frame, never the shell's text
    refresh();
    return true;
}

void frontend::run(host& h) {
    // Unless it failed, or a critical error took it and gave it back first.
    if (!take_over()) {
        h.request_close();
        input_ended_ = true;
    }
    while (!h.program_has_ended()) {
        wait_for_input(idle_poll_ms);
        std::lock_guard lock(curses_mutex_);
        if (state_ == terminal_state::taken) {
            read_keys(h);
            follow_question();
            show(h);
        } else {
            answer_question(answer::no);
        }
    }
}

void frontend::wait_for_input(int timeout_ms) {
    pollfd watched[2] = {{wake_pipe_[0], POLLIN, 0}, {0, POLLIN, 0}};
    const nfds_t count = input_ended_ ? 1 : 2;
    if (poll(watched, count, timeout_ms) <= 0)
        return;  // a timeout, or a signal such as a resize
    char drained[64];
    while (read(wake_pipe_[0], drained, sizeof drained) > 0) {
    }
    // A terminal that has hung up reports input that reads as nothing, again
    // and again: what was typed before is still read, then it is a close.
    if (count == 2 && (watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)))
        input_ended_ = true;
}

void frontend::read_keys(host& h) {
    std::vector<terminal::terminal_input> batch;
    wint_t value = 0;
    for (int got; batch.size() < 256 && (got = get_wch(&value)) != ERR;)
        batch.push_back({got == KEY_CODE_YES, static_cast<std::uint32_t>(value)});
    const terminal::decoded_input input = terminal::decode_batch(batch, keys_);
    if (input.resized)
        painter_.invalidate();
    for (const key_action& action : input.keys)
        act(action, h);
    if (input_ended_) {
        h.request_close();  // the terminal has gone, and with it the user
        answer_question(answer::no);
    }
}

void frontend::act(const key_action& action, host& h) {
    if (!box_shown_ || action.what != key_action::press) {
        apply_key(h, action);
    } else if (action.character == 'y' || action.character == 'Y') {
        answer_question(answer::yes);
    } else if (action.character == 'n' || action.character == 'N') {
        answer_question(answer::no);
    }
}

void frontend::show(host& h) {
    const bool fresh = h.take_frame(frame_);
    have_frame_ = have_frame_ || fresh;
    if (!fresh && painter_.fits() == was_fitting_ && !painter_.needs_repaint())
        return;
    was_fitting_ = painter_.fits();
    painter_.draw(frame_);
    if (box_shown_ && painter_.fits())
        painter_.draw_box(box_title_.c_str(), box_text_.c_str(), box_hints);
    refresh();
}

void frontend::wake() {
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = write(wake_pipe_[1], &byte, 1);
}

void frontend::stop() {
    restore_terminal();
    for (int& fd : wake_pipe_) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void frontend::restore_terminal() noexcept {
    std::lock_guard lock(curses_mutex_);
    const bool taken = state_ == terminal_state::taken;
    state_ = terminal_state::given_back;  // and never taken again
    if (!taken)
        return;
    keypad(stdscr, FALSE);  // sends the keypad reset now, whatever endwin does
    curs_set(1);
    endwin();
    std::fflush(stdout);  // a critical exit skips the flush at exit
    platform::release_terminal();
}

const frontend_bootstrap bootstrap{
    "terminal",
    "in this text terminal, in colour (80x25 characters or more)",
    terminal::unusable_reason,
    []() -> std::unique_ptr<screen_runtime::frontend> { return std::make_unique<frontend>(); },
};

}  // namespace screen_runtime::terminal
