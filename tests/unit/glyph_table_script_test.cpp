// SPDX-License-Identifier: GPL-2.0-or-later
// cmake/make_glyph_table.cmake: each glyph lands at its code page 437
// position through the font's Unicode table, and a font that lacks a
// character is refused with its name. Runs the script as the build does.
#include <gtest/gtest.h>

#ifdef QUARNELO_GLYPH_SCRIPT

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "screen_runtime/core/cp437.hpp"
#include "screen_runtime/core/glyphs.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

void append_le32(bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void append_utf8(bytes& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<std::uint8_t>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<std::uint8_t>(0xC0 | (c >> 6)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<std::uint8_t>(0xE0 | (c >> 12)));
        out.push_back(static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    }
}

// A PSF2 font holding the built-in glyphs in reverse order, its UTF-8 table
// saying which character each draws; `left_out` is a character to drop.
bytes reversed_psf2(char32_t left_out = 0) {
    bytes font{0x72, 0xb5, 0x4a, 0x86};
    for (std::uint32_t field : {0u, 32u, 1u, 256u, 16u, 16u, 8u})  // version .. width
        append_le32(font, field);
    for (int glyph = 0; glyph < 256; ++glyph)
        for (std::uint8_t row : screen_runtime::vga_glyphs[255 - glyph])
            font.push_back(row);
    for (int glyph = 0; glyph < 256; ++glyph) {
        const char32_t c = screen_runtime::cp437_to_unicode(static_cast<std::uint8_t>(255 - glyph));
        if (c != left_out)
            append_utf8(font, c);
        font.push_back(0xFF);
    }
    return font;
}

struct script_run {
    int status;
    std::string output;  // the script's messages, on one line
    std::string table;   // the generated source
};

script_run run_script(const bytes& font) {
    // Named after the test: CTest runs each test in a process of its own, side by side.
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) /
        (std::string("glyph_table_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    write_file(dir / "font.psf", font);
    const std::string command = std::string("\"") + QUARNELO_CMAKE_COMMAND + "\" \"-DFONT=" +
                                (dir / "font.psf").string() + "\" \"-DCP437=" + QUARNELO_CP437_SOURCE +
                                "\" \"-DOUTPUT=" + (dir / "glyphs.cpp").string() + "\" -P \"" +
                                QUARNELO_GLYPH_SCRIPT + "\" >\"" + (dir / "log").string() + "\" 2>&1";
    script_run run{std::system(command.c_str()), {}, {}};
    const bytes log = read_file(dir / "log"), table = read_file(dir / "glyphs.cpp");
    // CMake wraps its messages wherever it likes: one space for each run of blanks.
    run.output = std::regex_replace(std::string(log.begin(), log.end()), std::regex(R"(\s+)"), " ");
    run.table.assign(table.begin(), table.end());
    std::filesystem::remove_all(dir);
    return run;
}

// The rows of a generated table, in code order.
std::vector<std::vector<int>> rows_of(const std::string& source) {
    std::vector<std::vector<int>> glyphs;
    const std::regex line(R"(\{\{([^}]*)\}\}, // (\d+))");
    for (std::sregex_iterator it(source.begin(), source.end(), line), end; it != end; ++it) {
        std::vector<int> rows;
        const std::string list = (*it)[1];
        const std::regex byte(R"(0x([0-9a-f]{2}))");
        for (std::sregex_iterator b(list.begin(), list.end(), byte); b != end; ++b)
            rows.push_back(std::stoi((*b)[1], nullptr, 16));
        glyphs.push_back(rows);
    }
    return glyphs;
}

TEST(glyph_table_script, places_glyphs_by_the_unicode_table_not_their_order) {
    const script_run run = run_script(reversed_psf2());
    ASSERT_EQ(run.status, 0) << run.output;
    const auto glyphs = rows_of(run.table);
    ASSERT_EQ(glyphs.size(), 256u) << run.table;
    for (int code = 0; code < 256; ++code) {
        const auto& built_in = screen_runtime::vga_glyphs[code];
        EXPECT_EQ(glyphs[code], std::vector<int>(built_in.begin(), built_in.end())) << "code " << code;
    }
}

TEST(glyph_table_script, refuses_a_font_that_lacks_a_character_and_names_it) {
    const script_run run = run_script(reversed_psf2(U'\u2591'));
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("lacks 1 of the 256"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("U+2591 (code 176)"), std::string::npos) << run.output;
    EXPECT_EQ(run.table, "");
}

TEST(glyph_table_script, refuses_a_font_without_a_unicode_table) {
    bytes font = reversed_psf2();
    font[12] = 0;  // PSF2 flags: no table
    const script_run run = run_script(font);
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("has no Unicode table"), std::string::npos) << run.output;
}

}  // namespace

#endif
