// SPDX-License-Identifier: GPL-2.0-or-later
// Failure reports in a real message box on a private X server: answered
// Yes, No, or cut short by a close request or a signal; on top and focused;
// gone with the program however it ends. And the critical box of a run that
// ran out of memory, which must not hold up a close.
#include <gtest/gtest.h>

#include <dirent.h>

#include <random>

#include "tests/sdl2/x_session.hpp"
#include "tests/support/child_process.hpp"

#include "tests/sdl2/xlib_requests.hpp"  // last: Xlib's macros clash with names above

namespace {

using namespace quarnelo::testing;
using namespace std::chrono_literals;

constexpr const char* box_title = "Unhandled Error #5";

// The processes whose parent is `pid` (any of its threads).
std::vector<std::string> children_of(pid_t pid) {
    std::vector<std::string> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream list(tasks + "/" + entry->d_name + "/children");
            for (std::string child; list >> child;)
                children.push_back(child);
        }
        closedir(dir);
    }
    return children;
}

bool gone_within(const x_session& x, const char* title, std::chrono::milliseconds deadline) {
    for (const auto until = std::chrono::steady_clock::now() + deadline; std::chrono::steady_clock::now() < until;) {
        if (x.windows_titled(title).empty())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return x.windows_titled(title).empty();
}

// Until the box has the keyboard focus, as a user would wait to see it
// before typing; false if it never gets it.
bool focused_within(const x_session& x, const std::string& id, std::chrono::milliseconds deadline) {
    const unsigned long wanted = std::stoul(id, nullptr, 0);
    for (const auto until = std::chrono::steady_clock::now() + deadline; std::chrono::steady_clock::now() < until;) {
        std::istringstream focus(x.run("xdotool getwindowfocus 2>/dev/null"));
        unsigned long focused = 0;
        if (focus >> focused && focused == wanted)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class message_box_window : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (install xvfb)"; }
    // Whatever failed, the program's own account of it.
    void TearDown() override {
        if (HasFailure() && program)
            ADD_FAILURE() << "the program's standard error:\n" << program->errors_now();
    }

    // The program in "fail" mode, up to the moment its box shows.
    void start_with_box() {
        start();
        ASSERT_TRUE(program->wait_for_line("box")) << program->errors();
        box = x.wait_for_window(box_title, 60s, [this] { return program->running(); });
        ASSERT_TRUE(box) << "no box; windows:\n" << x.window_list() << "stderr: " << program->errors_now();
        ASSERT_TRUE(focused_within(x, box->id, 30s)) << "the box never got the focus";
    }
    void start() {
        program = std::make_unique<child_process>(std::vector<std::string>{GUI_PROGRAM, "fail"},
                                                  std::map<std::string, std::string>{{"DISPLAY", x.display()}});
    }

    x_session x;
    std::unique_ptr<child_process> program;
    std::optional<x_window> box;
};

TEST_F(message_box_window, yes_continues_the_program) {
    start_with_box();
    x.key(*box, "Return");  // Yes is the Return default
    ASSERT_TRUE(program->wait_for_line("continued")) << program->errors();
    ASSERT_TRUE(program->wait_for_line("key wait"));
    EXPECT_TRUE(gone_within(x, box_title, 5s)) << "the answered box stayed up";
    const auto window = x.wait_for_window("Untitled");
    ASSERT_TRUE(window);
    x.run("xdotool key space");  // to whatever has the focus: the window again
    ASSERT_TRUE(program->wait_for_line("end prompt", 20s)) << "the window did not get the focus back";
    x.key(*window, "space");
    EXPECT_EQ(program->wait_exit(60s), 0) << program->errors();
}

TEST_F(message_box_window, no_ends_the_program_with_status_0) {
    start_with_box();
    x.key(*box, "Escape");  // No is the Escape default
    EXPECT_EQ(program->wait_exit(60s), 0) << program->errors();
    EXPECT_EQ(program->errors().find("continued"), std::string::npos) << program->errors();
}

// Typed through the server's keyboard, the keys reach the box: it has the focus.
TEST_F(message_box_window, is_on_top_of_the_window_with_the_focus) {
    start_with_box();
    const std::string list = x.window_list();  // top first
    EXPECT_LT(list.find(box_title), list.find("\"Untitled\"")) << list;
    std::istringstream focus(x.run("xdotool getwindowfocus"));
    unsigned long focused = 0;
    focus >> focused;
    EXPECT_EQ(focused, std::stoul(box->id, nullptr, 0));
    x.run("xdotool key Tab Return");  // Tab moves to No
    EXPECT_EQ(program->wait_exit(60s), 0) << program->errors();
    EXPECT_EQ(program->errors().find("continued"), std::string::npos) << program->errors();
}

TEST_F(message_box_window, under_a_window_manager_is_active_and_answers_keys) {
    ASSERT_TRUE(x.start_window_manager()) << "openbox did not start (install openbox and wmctrl)" << x.window_manager_log();
    start();
    ASSERT_TRUE(program->wait_for_line("box")) << program->errors();
    unsigned long id = 0;
    for (int i = 0; i < 600 && !(id = x.client_window(box_title)) && program->running(); ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_NE(id, 0u) << "no box; stderr: " << program->errors_now();
    std::this_thread::sleep_for(300ms);  // the manager maps and focuses it
    std::istringstream active(x.run("xdotool getactivewindow"));
    unsigned long active_id = 0;
    active >> active_id;
    EXPECT_EQ(active_id, id);
    x.run("xdotool key Return");
    ASSERT_TRUE(program->wait_for_line("continued")) << program->errors();
    kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait_exit(60s), 0) << program->errors();
}

// Signals at any moment around the box, sometimes before it is up: the
// run ends with status 0 and the box goes with it.
TEST_F(message_box_window, a_signal_takes_the_box_down_and_ends_with_status_0) {
    std::mt19937 random(std::random_device{}());
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        for (int run = 0; run < 4; ++run) {
            SCOPED_TRACE("signal " + std::to_string(signal) + ", run " + std::to_string(run));
            start();
            ASSERT_TRUE(program->wait_for_line("box")) << program->errors();
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 200));
            kill(program->pid(), signal);
            EXPECT_EQ(program->wait_exit(30s), 0) << program->errors();
            EXPECT_EQ(program->errors().find("continued"), std::string::npos) << program->errors();
            EXPECT_TRUE(gone_within(x, box_title, 5s)) << x.window_list() << program->errors();
        }
}

TEST_F(message_box_window, a_close_of_the_window_takes_the_box_down_and_ends_with_status_0) {
    start_with_box();
    const auto window = x.wait_for_window("Untitled");
    ASSERT_TRUE(window);
    ASSERT_TRUE(send_delete_window(x.display(), std::stoul(window->id, nullptr, 0)));
    EXPECT_EQ(program->wait_exit(30s), 0) << program->errors();
    EXPECT_TRUE(gone_within(x, box_title, 5s)) << x.window_list();
}

// The box is the program's own window: no process of its own to leave
// behind when the program is killed outright.
TEST_F(message_box_window, goes_with_a_killed_program_and_no_process_stays) {
    start_with_box();
    const std::vector<std::string> children = children_of(program->pid());
    EXPECT_TRUE(children.empty()) << "the program runs " << children.size() << " processes, first " << children[0];
    kill(program->pid(), SIGKILL);
    program->wait_exit(30s);
    EXPECT_TRUE(gone_within(x, box_title, 5s)) << "the box outlived its program:\n" << x.window_list();
    for (const std::string& child : children)
        EXPECT_NE(kill(std::stoi(child), 0), 0) << "process " << child << " outlived the program";
}

// Out of memory in the picture's thread: the critical box shows, and the
// window's close button or a signal ends the run with status 0. (Its OK
// button is left out: with memory gone, SDL may have no room to queue the
// key.) Where memory runs out depends on the build, so a few limits are
// tried; at least one must show the box.
TEST_F(message_box_window, an_out_of_memory_box_holds_up_no_close) {
#if defined(QUARNELO_SANITIZED)
    GTEST_SKIP() << "sanitizers reserve more address space than any of these limits";
#endif
    int boxes = 0;
    for (const int limit : {53500, 54500, 55500})
        for (const char* how : {"close", "TERM"}) {
            SCOPED_TRACE(std::string("ulimit -v ") + std::to_string(limit) + ", " + how);
            child_process run({"/bin/sh", "-c", "ulimit -v " + std::to_string(limit) + " && exec " QUARNELO_BINARY},
                              {{"DISPLAY", x.display()}});
            const auto critical = x.wait_for_window("Critical Error #7", 15s, [&] { return run.running(); });
            if (!critical) {
                kill(run.pid(), SIGTERM);
                EXPECT_EQ(run.wait_exit(30s), 0) << run.errors();
                continue;
            }
            ++boxes;
            if (std::string(how) == "close") {
                // Memory may run out before the window opens: then the box's own close.
                const auto window = x.wait_for_window("Quarnelo", 1s);
                send_delete_window(x.display(), std::stoul((window ? window : critical)->id, nullptr, 0));
            } else {
                kill(run.pid(), SIGTERM);
            }
            EXPECT_EQ(run.wait_exit(30s), 0) << run.errors();
            EXPECT_TRUE(gone_within(x, "Critical Error #7", 5s)) << x.window_list() << run.errors();
        }
    EXPECT_GT(boxes, 0) << "no limit ran out of memory in a way that shows the box";
}

}  // namespace
