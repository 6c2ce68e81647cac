// SPDX-License-Identifier: GPL-2.0-or-later
// The ways a terminal run ends that the user did not choose (fatal signals,
// a terminal that hangs up), and terminals that are not what the front end
// prefers: 8 colours, no UTF-8, no cursor addressing (the headless fallback).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/terminal/paint_pattern.hpp"
#include "tests/terminal/pane_checks.hpp"

namespace {

using namespace quarnelo::testing;
using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A file that is absent or cannot be opened reads as an empty string, not as an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether `pid` ignores the signal, from its SigIgn mask.
bool ignored_by(pid_t pid, int signal_number) {
    // The mask is hexadecimal with signal n at bit n - 1: SIGPIPE, 13, is bit 12, so a mask of
    // 1000 reads as ignored. The number starts after the seven characters of the label; stoull
    // skips the white space before it.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigIgn:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1)) & 1;
    // Also the answer when the process has gone and its status file cannot be opened, so ask while
    // it still runs.
    return false;
}

// A command for the pane that saves the terminal's modes before and after
// `program` and keeps its exit status; no core files.
std::string between_mode_checks(const std::string& base, const std::string& program) {
    // The semicolons let the second stty run even when the program dies of a signal. Its status is
    // kept in s first, because stty sets $? anew; the subshell's exit then makes it the status of
    // the whole line without ending the shell that runs it.
    return "ulimit -c 0; stty -g > " + base + ".before; " + program + "; s=$?; stty -g > " + base +
           ".after; (exit $s)";
}

void remove_mode_files(const std::string& base) {
    for (const char* suffix : {".before", ".after"})
        std::remove((base + suffix).c_str());
}

std::string keys_probe() { return std::string(TERMINAL_PROBE) + " keys --terminal"; }

// Sends one key and expects the probe's line for it, which proves that the program still reads its
// terminal. A miss is recorded without leaving the test, so the caller still closes the program
// and checks the terminal.
void wait_until_alive(const tmux_session& session, const std::string& key, const std::string& entry) {
    session.send_keys({key});
    const std::string screen = session.wait_for_text(entry, 30s);
    EXPECT_TRUE(contains(screen, entry)) << "no answer to a key\n" << session.diagnostics();
}

TEST(terminal_signals, a_fatal_signal_restores_the_terminal_and_the_status_stays_the_signals) {
    REQUIRE_TMUX();
    const int signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, SIGUSR2, SIGXCPU};
    for (const int signal_number : signals) {
        SCOPED_TRACE(strsignal(signal_number));
        // Process id and signal number keep the mode files of parallel test runs and of the loop's
        // rounds apart.
        const std::string base = ::testing::TempDir() + "quarnelo_signal_" + std::to_string(getpid()) + "_" +
                                 std::to_string(signal_number);
        tmux_session session(between_mode_checks(base, keys_probe()));
        ASSERT_TRUE(session.started());
        // The signal may go out only after this: sent earlier, it could arrive before the program
        // had changed the terminal, and nothing would be tested.
        session.wait_for_text("keys ready", 30s);
        const pid_t pid = session.program_pid();
        // kill() takes 0 as the caller's own process group and -1 as every process it may signal,
        // so a failed lookup must stop here.
        ASSERT_GT(pid, 0) << session.diagnostics();
        // Asked before the kill, since a process that died of the signal has no mask left to read.
        const bool ignored = ignored_by(pid, signal_number);
        ASSERT_EQ(kill(pid, signal_number), 0);
        if (ignored) {
            // Ignored by the runtime itself (so far only SIGPIPE may be): it goes on.
            wait_until_alive(session, "a", "key 1: 61 1E");
            session.send_keys({"C-c"});
            EXPECT_EQ(session.wait_for_exit(), 0) << session.diagnostics();
        } else {
            // A shell reports death by signal n as 128 + n, and between_mode_checks hands that on:
            // SIGABRT, 6, gives 134. A handler that restored the terminal and then called exit()
            // would fail here.
            const int status = session.wait_for_exit();
#if defined(QUARNELO_SANITIZED)
            // A sanitizer's own fault handler reports and picks the status.
            if (signal_number == SIGSEGV || signal_number == SIGBUS)
                EXPECT_NE(status, 0) << session.diagnostics();
            else
#endif
                EXPECT_EQ(status, 128 + signal_number) << session.diagnostics();
        }
        // Comparable only after the exit, because the shell writes the second file once the
        // program has ended.
        EXPECT_EQ(slurp(base + ".after"), slurp(base + ".before")) << "terminal modes changed\n"
                                                                  << session.diagnostics();
        expect_terminal_restored(session);
        remove_mode_files(base);
    }
}

TEST(terminal_signals, signals_ignored_at_the_start_stay_ignored) {
    REQUIRE_TMUX();
    // An ignored signal stays ignored across fork and exec, unlike a handled one, so the probe
    // starts with these three already ignored.
    tmux_session session("trap '' USR1 ALRM QUIT; " + keys_probe());
    ASSERT_TRUE(session.started());
    session.wait_for_text("keys ready", 30s);
    const pid_t pid = session.program_pid();
    ASSERT_GT(pid, 0) << session.diagnostics();
    // The mask shows that the runtime put no handler of its own in place; sending the signal as
    // well, with a key answered afterwards, shows that the program outlives all three.
    for (const int signal_number : {SIGUSR1, SIGALRM, SIGQUIT}) {
        EXPECT_TRUE(ignored_by(pid, signal_number)) << strsignal(signal_number) << " is handled";
        ASSERT_EQ(kill(pid, signal_number), 0);
    }
    wait_until_alive(session, "a", "key 1: 61 1E");
    session.send_keys({"C-c"});
    EXPECT_EQ(session.wait_for_exit(), 0) << session.diagnostics();
    expect_terminal_restored(session);
}

// The program on a pseudo-terminal of our own that is not its controlling
// terminal, so that closing our end hangs it up without any SIGHUP, as when
// the session leader ignores the hang-up or outlives it.
class own_terminal {
public:
    // A failure before the fork returns early with pid_ still -1, which started() reports. The
    // program's standard error goes to the file `errors`, apart from the screen output that
    // read_until collects.
    own_terminal(const std::vector<std::string>& argv, const std::string& errors) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        // 25 rows of 80 columns, set before the fork so that the program finds the size at its
        // first look.
        const winsize size{25, 80, 0, 0};
        ioctl(master_, TIOCSWINSZ, &size);
        const std::string slave = ptsname(master_);
        // These three values replace the inherited ones, which the loop leaves out so that no name
        // occurs twice. Both display variables are dropped too, so the program sees no display.
        std::vector<std::string> environment{"TERM=tmux-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
        for (char** e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with("DISPLAY=") && !std::string_view(*e).starts_with("WAYLAND_DISPLAY=") &&
                !std::string_view(*e).starts_with("TERM=") && !std::string_view(*e).starts_with("LANG=") &&
                !std::string_view(*e).starts_with("LC_ALL="))
                environment.emplace_back(*e);
        // Built before the fork, so the child has nothing but system calls to make up to execve.
        std::vector<char*> args = exec_list(argv), env = exec_list(environment);
        pid_ = fork();
        if (pid_ == 0) {
            // The new session has no controlling terminal, and O_NOCTTY below keeps the session
            // leader from gaining one by opening this terminal.
            setsid();
            const int terminal = open(slave.c_str(), O_RDWR | O_NOCTTY);
            const int error_file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // _exit leaves without running the exit handlers or flushing the buffers copied from
            // the test process.
            if (terminal < 0 || error_file < 0)
                _exit(125);
            dup2(terminal, 0);
            dup2(terminal, 1);
            dup2(error_file, 2);
            // The hang-up comes when the last descriptor of the master closes; a copy left in the
            // child would keep the terminal up after hang_up().
            close(master_);
            execve(args[0], args.data(), env.data());
            _exit(126);
        }
    }
    ~own_terminal() {
        hang_up();
        // Once wait_for_exit has reaped the child, its number may belong to another process, so it
        // is neither killed nor waited for again.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Reads what the program writes until `text` was among it.
    bool read_until(const std::string& text, std::chrono::seconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (!contains(output_, text) && std::chrono::steady_clock::now() < until) {
            // Waiting at most 100 ms at a time keeps the deadline in force when the program writes
            // nothing.
            pollfd readable{master_, POLLIN, 0};
            if (poll(&readable, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = read(master_, buffer, sizeof buffer);
            // On Linux the read fails once no process holds the program's end open, so nothing
            // more can come.
            if (got <= 0)
                return false;
            // Collected over all reads, so a text split between two of them is still found.
            output_.append(buffer, static_cast<std::size_t>(got));
        }
        return contains(output_, text);
    }
    void hang_up() {
        if (master_ >= 0)
            close(master_);
        // Makes a second call do nothing: the destructor hangs up again after a test has done so,
        // when the old number could already name another file.
        master_ = -1;
    }
    // The wait status, or -1 if it still runs at the deadline.
    int wait_for_exit(std::chrono::seconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            int status = 0;
            // A success reaps the child, so the status can be had only once. It is the raw wait
            // status, to be taken apart with WIFEXITED and WEXITSTATUS.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return status;
            }
            if (std::chrono::steady_clock::now() >= until)
                return -1;
            std::this_thread::sleep_for(20ms);
        }
    }
    bool started() const { return pid_ > 0; }
    // Its processor time so far in clock ticks, from /proc.
    long cpu_ticks() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // The second field is the command name in parentheses and may itself hold spaces or
        // parentheses. Cutting two characters past the last one makes field 3 the first word,
        // which is why the count below starts at 3.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long user = 0, system = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                user = std::stol(field);
            if (i == 15)
                system = std::stol(field);
        }
        return user + system;
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::string output_;
};

TEST(terminal_hang_up, a_terminal_that_hangs_up_is_a_close_and_the_program_exits_0) {
    const std::string errors = ::testing::TempDir() + "quarnelo_hang_up_" + std::to_string(getpid()) + ".err";
    own_terminal terminal({TERMINAL_PROBE, "keys", "--terminal"}, errors);
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.read_until("ready", 60s)) << slurp(errors);
    terminal.hang_up();
    const int status = terminal.wait_for_exit(30s);
    // The ticks tell a program spinning on the dead terminal from one that sleeps. They are read
    // only if the expectation fails, while the process still exists.
    EXPECT_NE(status, -1) << "still running 30 s after the hang-up, " << terminal.cpu_ticks()
                          << " ticks of processor time so far\nstandard error:\n" << slurp(errors);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "wait status " << status << "\nstandard error:\n" << slurp(errors);
    std::remove(errors.c_str());
}

TEST(terminal_locale, without_utf8_the_program_says_in_one_line_why_symbols_show_as_question_marks) {
    REQUIRE_TMUX();
    tmux_session session("LANG=C LC_ALL=C " + std::string(TERMINAL_PROBE) + " paint --terminal");
    ASSERT_TRUE(session.started());
    session.wait_for([](const std::string& s) { return contains(s, "?"); }, false, 30s);
    session.send_keys({"x"});
    session.wait_for_text("Press any key to continue", 30s);
    session.send_keys({"x"});
    EXPECT_EQ(session.wait_for_exit(), 0) << session.diagnostics();
    const std::string errors = session.standard_error();
    const std::size_t at = errors.find("not UTF-8");
    ASSERT_NE(at, std::string::npos) << session.diagnostics();
    const std::size_t begin = errors.rfind('\n', at) + 1;  // npos + 1 is 0
    // Without a newline after the message the length comes out huge, and substr stops at the end
    // of the text.
    const std::string line = errors.substr(begin, errors.find('\n', at) - begin);
    EXPECT_TRUE(contains(line, "'?'") && contains(line, "UTF-8")) << line;
}

TEST(terminal_colours_in_tmux, an_eight_colour_terminal_shows_the_bright_colours_as_bold) {
    REQUIRE_TMUX();
    // TERM=screen: 8 colours and 64 pairs, as on the Linux console.
    tmux_session session("TERM=screen " + std::string(TERMINAL_PROBE) + " paint --terminal");
    ASSERT_TRUE(session.started());
    std::string why;
    // True once each steady cell matches the pattern; otherwise `why` names the first that does
    // not. It is cleared for each frame, so a half-drawn one leaves no stale complaint. Cell 81 is
    // reported as row 2 column 2.
    const auto first_mismatch = [&why](const std::string& captured) {
        const pane_grid grid(captured);
        why.clear();
        for (int cell = 0; cell < 2000 && why.empty(); ++cell) {
            const auto [code, attribute] = pattern_cell(cell);
            // Bit 7 makes a cell blink, and a frame may catch it in its hidden phase, so only
            // steady cells are compared.
            if (attribute & 0x80)
                continue;
            const std::string mismatch = eight_colour_mismatch(grid.at(cell / 80, cell % 80), code, attribute);
            if (!mismatch.empty())
                why = "row " + std::to_string(cell / 80 + 1) + " column " + std::to_string(cell % 80 + 1) +
                      " (attribute " + std::to_string(attribute) + "):" + mismatch;
        }
        return why.empty();
    };
    const std::string screen = session.wait_for(first_mismatch, true, 30s);
    // Checked again on the screen the wait returned, which also brings `why` in line with that
    // screen.
    EXPECT_TRUE(first_mismatch(screen)) << why << "\n" << session.diagnostics();
    session.send_keys({"x"});
    session.wait_for_text("Press any key to continue", 30s);
    session.send_keys({"x"});
    EXPECT_EQ(session.wait_for_exit(), 0) << session.diagnostics();
    expect_terminal_restored(session);
}

// Waits until the terminal at `path` is neither line-buffered nor echoing.
bool becomes_unbuffered_and_unechoed(const std::string& path, std::chrono::seconds deadline) {
    // Modes belong to the terminal, not to a descriptor, so the test can watch from outside what
    // the program sets. O_NOCTTY keeps the pane's terminal from becoming the test's own.
    const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const auto until = std::chrono::steady_clock::now() + deadline;
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < until) {
        termios modes{};
        done = tcgetattr(fd, &modes) == 0 && !(modes.c_lflag & (ICANON | ECHO));
        if (!done)
            std::this_thread::sleep_for(20ms);
    }
    close(fd);
    return done;
}

TEST(terminal_headless_fallback, a_terminal_on_standard_input_gives_keys_at_once_unechoed_and_is_restored) {
    REQUIRE_TMUX();
    const std::string base = ::testing::TempDir() + "quarnelo_fallback_" + std::to_string(getpid());
    // Each entry is put in front of the command as it stands: the first two are assignments for
    // that command alone, the third a command of its own, hence its semicolon.
    for (const char* type : {"TERM=dumb", "TERM=no-such-terminal", "unset TERM;"}) {
        SCOPED_TRACE(type);
        // No option: with no display and no usable terminal, headless it is.
        tmux_session session(between_mode_checks(base, std::string(type) + " " + TERMINAL_PROBE + " keys"));
        ASSERT_TRUE(session.started());
        const std::string tty = session.query("#{pane_tty}");
        // A key sent before the modes change would be echoed and held back until Enter, so the
        // change is the sign that the program is ready.
        ASSERT_TRUE(becomes_unbuffered_and_unechoed(tty, 30s))
            << "standard input stayed line-buffered or echoing\n" << session.diagnostics();
        session.send_keys({"q"});  // no Enter: each byte is a key
        // Headless shows no end prompt to wait for: a key until it has ended.
        int status = -1;
        // Up to 60 rounds of one key and a wait of one second; the first status other than -1 ends
        // them.
        for (int tries = 0; tries < 60 && status == -1; ++tries) {
            session.send_keys({"x"});
            status = session.wait_for_exit(1s);
        }
        EXPECT_EQ(status, 0) << session.diagnostics();
        // Starts 100 lines up in the history, so the key's line is found even if later output has
        // scrolled it off the screen.
        const std::string all = session.tmux({"capture-pane", "-p", "-S", "-100"}).output;
        EXPECT_TRUE(contains(all, "key 1: 71 10")) << all << session.diagnostics();
        EXPECT_EQ(slurp(base + ".after"), slurp(base + ".before")) << "terminal modes changed\n"
                                                                  << session.diagnostics();
        remove_mode_files(base);
    }
}

}  // namespace
