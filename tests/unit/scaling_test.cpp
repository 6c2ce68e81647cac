// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/core/scaling.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace screen_runtime {
namespace {

// Checks the arithmetic that fits the 640 by 400 page into a window, and the copying that enlarges
// its pixels by a whole factor. The first two tests compare tables of sizes and densities with
// expected factors and positions. The last two run the real copy routines on small or distinctive
// data and look up each output pixel in the source by dividing its position by the factor. Marker
// values just past the permitted area reveal a write that goes too far.
TEST(scaling, the_page_takes_the_largest_whole_factor_that_fits_centred) {
    struct fit_case {
        int width, height;
        page_placement expected;
    };
    const fit_case cases[] = {
        {640, 400, {1, 0, 0, 640, 400}},
        {1280, 800, {2, 0, 0, 1280, 800}},
        {1279, 800, {1, 319, 200, 640, 400}},    // one pixel short of 2 across
        {1401, 1003, {2, 60, 101, 1280, 800}},  // odd: the spare pixel goes right and below
        {1920, 1080, {2, 320, 140, 1280, 800}},  // 16:9, the height decides
        {3840, 2160, {5, 320, 80, 3200, 2000}},
        {2000, 1300, {3, 40, 50, 1920, 1200}},
        {641, 10000, {1, 0, 4800, 640, 400}},     // the width decides
        {600, 300, {1, 0, 0, 640, 400}},          // smaller than the page: its top left
        {0, 0, {1, 0, 0, 640, 400}},
    };
    for (const fit_case& c : cases) {
        EXPECT_EQ(place_page(c.width, c.height), c.expected) << c.width << "x" << c.height;
        // Below page size the two functions differ: at 600x300 largest_factor gives 0, while
        // place_page still answers with factor 1 at the top left.
        EXPECT_EQ(largest_factor(c.width, c.height), c.width >= 640 && c.height >= 400 ? c.expected.factor : 0)
            << c.width << "x" << c.height;
    }
}

TEST(scaling, the_desktop_density_gives_the_nearest_whole_factor) {
    // 96 dpi counts as factor 1 and halves round up: 143 stays at 1, 144 (1.5) gives 2 and 240
    // (2.5) gives 3. Zero, negative and low densities never go below 1.
    const std::pair<int, int> cases[] = {{96, 1},  {72, 1},  {0, 1},   {-5, 1},  {119, 1}, {120, 1},
                                         {143, 1}, {144, 2}, {192, 2}, {239, 2}, {240, 3}, {288, 3}};
    for (const auto& [dpi, factor] : cases)
        EXPECT_EQ(factor_for_dpi(dpi), factor) << dpi << " dpi";
}

// A picture no two neighbours of which are alike, so a pixel taken from the
// wrong place shows.
std::vector<std::uint32_t> distinct_picture() {
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(picture_width) * picture_height);
    // The multiplier is odd, so the low 24 bits differ for any two indices below 2^24. The mask
    // also clears the high byte, which keeps every pixel different from the canary.
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    return picture;
}

TEST(scaling, each_pixel_becomes_a_whole_square_and_nothing_beyond_is_written) {
    const std::vector<std::uint32_t> picture = distinct_picture();
    constexpr std::uint32_t canary = 0xDEADBEEF;  // no picture pixel has a high byte
    for (const int factor : {1, 2, 3, 5}) {
        for (const auto& [first, count] : {std::pair{0, picture_height}, std::pair{48, 16}}) {
            // Two spare words at the end of every line, and a spare line below.
            const int pitch_words = picture_width * factor + 2;
            const int lines = count * factor;
            std::vector<std::uint32_t> out(static_cast<std::size_t>(pitch_words) * (lines + 1), canary);
            scale_picture_rows(picture.data(), first, count, factor, reinterpret_cast<std::uint8_t*>(out.data()),
                               pitch_words * 4);
            int wrong = 0, overwritten = 0;
            for (int y = 0; y <= lines; ++y)
                for (int x = 0; x < pitch_words; ++x) {
                    const std::uint32_t got = out[static_cast<std::size_t>(y) * pitch_words + x];
                    if (y == lines || x >= picture_width * factor)
                        overwritten += got != canary;
                    else
                        wrong += got != picture[static_cast<std::size_t>(first + y / factor) * picture_width + x / factor];
                }
            EXPECT_EQ(wrong, 0) << "factor " << factor << ", rows from " << first;
            EXPECT_EQ(overwritten, 0) << "factor " << factor << ", rows from " << first;
        }
    }
}

TEST(scaling, widening_a_row_in_place_repeats_each_pixel_of_any_size) {
    for (const int bytes : {1, 2, 3, 4})
        for (const int factor : {1, 2, 3}) {
            constexpr int count = 7;
            // The buffer has room for the widened row plus one guard byte. Source values run from
            // 1 to at most 28, so none equals 0xEE.
            std::vector<std::uint8_t> row(static_cast<std::size_t>(count * factor * bytes + 1), 0xEE);
            for (int i = 0; i < count * bytes; ++i)
                row[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
            // Source and result share the buffer, so a plain left-to-right copy would overwrite
            // pixels not yet read.
            widen_row(row.data(), count, bytes, factor);
            // With 3 bytes and factor 2, byte 1 of output pixel 5 comes from source pixel 2, so it
            // must be 2 * 3 + 1 + 1 = 8.
            for (int x = 0; x < count * factor; ++x)
                for (int b = 0; b < bytes; ++b)
                    ASSERT_EQ(row[static_cast<std::size_t>(x * bytes + b)], (x / factor) * bytes + b + 1)
                        << bytes << " bytes, factor " << factor << ", pixel " << x;
            EXPECT_EQ(row.back(), 0xEE) << "written past the row: " << bytes << " bytes, factor " << factor;
        }
}

}  // namespace
}  // namespace screen_runtime
