// SPDX-License-Identifier: GPL-2.0-or-later
// The yardstick for the sweep: the same 7,782,400,000 byte writes and reads
// over the same addresses with the same byte values, as a bare loop on
// relaxed atomic bytes, with a flag test after the loop test, after the
// write and after the read. It times only that loop and prints the seconds.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::uint32_t image_size = 0x10FFF0;      // the runtime's memory image
constexpr std::uint32_t text_page = 0xB800u * 16;  // segment B800h
constexpr int first_offset = 640, last_offset = 3679;  // rows 5-23
constexpr int passes = 10000;

}  // namespace

// Not static: the optimiser must not assume nobody ever sets the flag.
alignas(64) std::atomic<std::uint8_t> reference_image[image_size];
alignas(64) std::atomic<bool> reference_flag{false};
std::uint32_t reference_read_back = 0;

namespace {

[[gnu::cold, gnu::noinline]] void on_flag(int where) {
    std::fprintf(stderr, "flag raised at %d\n", where);
    std::exit(1);
}

#define REFERENCE_TEST(where)                                          \
    if (reference_flag.load(std::memory_order_relaxed)) [[unlikely]] \
        on_flag(where)

// Built with its loops aligned to 64 the way quarnelo's sweep is, so
// neither depends on where the linker happens to place it.
[[gnu::noinline]] void sweep() {
    std::uint32_t read_back = 0;
    for (int pass = 1; pass <= passes; ++pass) {
        REFERENCE_TEST(11);
        for (int value = 0; value <= 255; ++value) {
            REFERENCE_TEST(12);
            for (int offset = first_offset; offset <= last_offset; ++offset) {
                REFERENCE_TEST(13);
                reference_image[text_page + offset].store(static_cast<std::uint8_t>(value),
                                                          std::memory_order_relaxed);
                REFERENCE_TEST(14);
                read_back = reference_image[text_page + offset].load(std::memory_order_relaxed);
                REFERENCE_TEST(15);
            }
        }
    }
    reference_read_back = read_back;
}

}  // namespace

int main() {
    const auto start = std::chrono::steady_clock::now();
    sweep();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (reference_read_back != 255) {
        std::fprintf(stderr, "unexpected last byte %u\n", reference_read_back);
        return 1;
    }
    std::printf("Loop: %.3f\n", took.count());
    return 0;
}
