// SPDX-License-Identifier: GPL-2.0-or-later
// Text the runtime writes to a Windows console: UTF-8 shown as such, and the
// console's own code page left as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <string>

#include "screen_runtime/core/streams.hpp"

namespace {

class console_output : public ::testing::Test {
protected:
    void SetUp() override {
        FreeConsole();  // a console of our own, whatever the test was started from
        if (!AllocConsole())
            GTEST_SKIP() << "no console here (Windows error " << GetLastError() << ")";
        console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(console, INVALID_HANDLE_VALUE);
        fd = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_BINARY);
        ASSERT_GE(fd, 0);
        original_code_page = GetConsoleOutputCP();
    }
    void TearDown() override {
        if (original_code_page)
            SetConsoleOutputCP(original_code_page);
        if (fd >= 0)
            _close(fd);  // closes the handle too
        FreeConsole();
    }

    // What the console shows at the cursor after writing `bytes` there.
    std::wstring shown_after_writing(const std::string& bytes) {
        CONSOLE_SCREEN_BUFFER_INFO before{};
        GetConsoleScreenBufferInfo(console, &before);
        screen_runtime::write_all(fd, bytes.data(), bytes.size());
        CONSOLE_SCREEN_BUFFER_INFO after{};
        GetConsoleScreenBufferInfo(console, &after);
        const DWORD cells = static_cast<DWORD>(after.dwCursorPosition.X - before.dwCursorPosition.X);
        std::wstring shown(cells, L'\0');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console, shown.data(), cells, before.dwCursorPosition, &read);
        shown.resize(read);
        return shown;
    }

    HANDLE console = INVALID_HANDLE_VALUE;
    int fd = -1;
    UINT original_code_page = 0;
};

TEST_F(console_output, utf8_shows_as_written_and_the_code_page_is_put_back) {
    for (const UINT code_page : {437u, 850u, static_cast<UINT>(CP_UTF8)}) {
        ASSERT_TRUE(SetConsoleOutputCP(code_page)) << code_page;
        // Character 255 of the screen is U+00A0; then a line-drawing corner.
        EXPECT_EQ(shown_after_writing("x\xC2\xA0y\xE2\x94\x8C"), L"x\u00A0y\u250C") << "code page " << code_page;
        EXPECT_EQ(GetConsoleOutputCP(), code_page);
    }
}

}  // namespace
