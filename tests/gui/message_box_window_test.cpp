// Failure reports in a real message box on a private X server: answered
// Yes, No, or cut short by a close request.
#include <gtest/gtest.h>

#include "tests/gui/x_session.hpp"
#include "tests/support/child_process.hpp"

namespace {

using namespace quarnelo::testing;
using namespace std::chrono_literals;

class message_box_window : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (install xvfb)";
        program = std::make_unique<child_process>(std::vector<std::string>{GUI_PROGRAM, "fail"},
                                                  std::map<std::string, std::string>{{"DISPLAY", x.display()}});
        ASSERT_TRUE(program->wait_for_line("box")) << program->errors();
        box = x.wait_for_window("Unhandled Error #5", 60s, [this] { return program->running(); });
        ASSERT_TRUE(box) << "no box; windows:\n" << x.window_list() << "stderr: " << program->errors_now();
    }

    x_session x;
    std::unique_ptr<child_process> program;
    std::optional<x_window> box;
};

TEST_F(message_box_window, yes_continues_the_program) {
    x.run("xdotool key --window " + box->id + " Return");  // Yes is the Return default
    ASSERT_TRUE(program->wait_for_line("continued")) << program->errors();
    ASSERT_TRUE(program->wait_for_line("key wait"));
    const auto window = x.wait_for_window("Untitled");
    ASSERT_TRUE(window);
    x.key(*window, "space");
    ASSERT_TRUE(program->wait_for_line("end prompt"));
    x.key(*window, "space");
    EXPECT_EQ(program->wait_exit(60s), 0);
}

TEST_F(message_box_window, no_ends_the_program_with_status_0) {
    x.run("xdotool key --window " + box->id + " Escape");  // No is the Escape default
    EXPECT_EQ(program->wait_exit(60s), 0);
    EXPECT_EQ(program->errors().find("continued"), std::string::npos);
}

TEST_F(message_box_window, a_close_request_takes_the_box_down_and_ends_with_status_0) {
    kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait_exit(60s), 0);
    EXPECT_EQ(program->errors().find("continued"), std::string::npos);
    // The box went with the program (no child process kept it up).
    for (int i = 0; i < 50 && !x.windows_titled("Unhandled Error #5").empty(); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(x.windows_titled("Unhandled Error #5").empty());
}

}  // namespace
