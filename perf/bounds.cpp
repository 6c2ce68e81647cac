// SPDX-License-Identifier: GPL-2.0-or-later
// What the sweep's work costs on this machine, piece by piece: the core's
// clock rate from a chain of dependent adds, then the sweep's loop nest over
// the same bytes with only the three flag tests per byte, only the write and
// the read, and both, each rolled and unrolled by 8, and the floor of its
// five memory operations a byte (the flag loads without their branches), in
// cycles per byte; and, for scale, a memset and memcpy of the same bytes.
//
//   bounds [--passes N] [--runs N]   each loop's fastest run (default 1000
//                                    passes, 3 runs), the clock measured before each
//   bounds --clock                   only the clock rate, in GHz ("Clock: 3.301")
//
// The loops are built with the sweep's loop alignment and touch relaxed
// atomic bytes, as the runtime does, so the optimiser keeps every access.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <time.h>

namespace {

constexpr std::uint32_t text_page = 0xB800u * 16;
constexpr int first_offset = 640, last_offset = 3679;  // rows 5-23
constexpr double bytes_per_pass = 256.0 * (last_offset - first_offset + 1);

}  // namespace

// Not static: the optimiser must not assume nobody ever sets the flag.
alignas(64) std::atomic<std::uint8_t> bounds_image[0x10FFF0];
alignas(64) std::atomic<std::uint8_t> bounds_flag{0};
// The flag's address read at run time, so it is held in a register as the
// sweep's own event_flag is.
const std::atomic<std::uint8_t>* bounds_flag_address = &bounds_flag;
std::uint32_t bounds_read_back = 0;

namespace {

// The thread's own processor time: on a busy machine a run that is
// preempted must not count the time it waited.
double thread_seconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// 100 dependent adds per turn: one cycle each, whatever the core's width;
// the turn's own count and branch run beside the chain.
[[gnu::noinline]] double chain_seconds(long turns) {
    std::uint64_t sum = 0;
    const double start = thread_seconds();
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("1:\n\t.rept 100\n\tadd $1, %0\n\t.endr\n\tdec %1\n\tjnz 1b"
                 : "+r"(sum), "+r"(turns));
#elif defined(__aarch64__)
    asm volatile("1:\n\t.rept 100\n\tadd %0, %0, #1\n\t.endr\n\tsubs %1, %1, #1\n\tb.ne 1b"
                 : "+r"(sum), "+r"(turns));
#else
#error "no dependent-add chain for this processor"
#endif
    return thread_seconds() - start;
}

// Cycles per second: the fastest of a few 20-million-add chains, so a
// moment of preemption does not count.
double clock_rate() {
    constexpr long turns = 200000;
    chain_seconds(turns / 4);  // wake the core up to its working clock
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const double s = chain_seconds(turns);
        if (s < best)
            best = s;
    }
    return turns * 100.0 / best;
}

[[gnu::cold, gnu::noinline]] void on_flag(int where) {
    std::fprintf(stderr, "flag raised at %d\n", where);
    std::exit(1);
}

#define BOUNDS_TEST(where)                                          \
    if (flag->load(std::memory_order_relaxed)) [[unlikely]] \
        on_flag(where)

// A flag load whose value is kept but never tested, and joins no chain of
// operations that would bound the loop by its latency.
__attribute__((always_inline)) inline void load_only(const std::atomic<std::uint8_t>* flag) {
    const std::uint8_t value = flag->load(std::memory_order_relaxed);
    asm volatile("" ::"r"(value));
}

// The sweep's loop nest; Flags: the three tests per byte (and those of the
// outer loops); Memory: the write and the read; Unroll bytes per back edge
// (the 3040 bytes of a value are a whole number of groups). Loads: the
// three flag loads without their branches, so with Memory the loop is the
// five memory operations a byte and little else: their floor.
template <bool Flags, bool Memory, int Unroll, bool Loads = false>
[[gnu::noinline]] void sweep(int passes) {
    static_assert((last_offset - first_offset + 1) % Unroll == 0);
    const std::atomic<std::uint8_t>* const flag = bounds_flag_address;
    std::atomic<std::uint8_t>* const page = bounds_image + text_page;
    std::uint32_t read_back = 0;
    const auto one_byte = [&](int offset, int value) __attribute__((always_inline)) {
        if constexpr (Flags)
            BOUNDS_TEST(13);
        if constexpr (Loads)
            load_only(flag);
        if constexpr (Memory)
            page[offset].store(static_cast<std::uint8_t>(value), std::memory_order_relaxed);
        if constexpr (Flags)
            BOUNDS_TEST(14);
        if constexpr (Loads)
            load_only(flag);
        if constexpr (Memory)
            read_back = page[offset].load(std::memory_order_relaxed);
        if constexpr (Flags)
            BOUNDS_TEST(15);
        if constexpr (Loads)
            load_only(flag);
    };
    for (int pass = 1; pass <= passes; ++pass) {
        if constexpr (Flags)
            BOUNDS_TEST(11);
        for (int value = 0; value <= 255; ++value) {
            if constexpr (Flags)
                BOUNDS_TEST(12);
            // Unrolled only as asked: left to itself Clang unrolls the plainer loops.
#pragma GCC unroll 1
            for (int offset = first_offset; offset <= last_offset; offset += Unroll) {
                [&]<int... K>(std::integer_sequence<int, K...>) __attribute__((always_inline)) {
                    (one_byte(offset + K, value), ...);
                }(std::make_integer_sequence<int, Unroll>{});
            }
        }
    }
    bounds_read_back = read_back;
}

// What a plain copy does with the same bytes: each value's 3040 bytes set
// with memset and copied back out with memcpy, as a program would that
// wrote the rows without the runtime's calls and event tests. Plain bytes,
// not atomics: this is the library's own speed.
alignas(64) unsigned char copy_page[last_offset - first_offset + 1];
alignas(64) unsigned char copy_back[last_offset - first_offset + 1];

[[gnu::noinline]] void plain_copy(int passes) {
    for (int pass = 1; pass <= passes; ++pass)
        for (int value = 0; value <= 255; ++value) {
            std::memset(copy_page, value, sizeof copy_page);
            asm volatile("" ::: "memory");  // both happen, each value
            std::memcpy(copy_back, copy_page, sizeof copy_back);
            asm volatile("" ::: "memory");
        }
    bounds_read_back = copy_back[sizeof copy_back - 1];
}

template <bool Flags, bool Memory, int Unroll, bool Loads>
void run_sweep(int passes) {
    sweep<Flags, Memory, Unroll, Loads>(passes);
}

// The fastest of a few runs, each timed in the thread's processor time with
// the clock rate measured just before it: a bound is what the machine can
// do, not what it did while busy.
void report(const char* what, void (*loop)(int), int passes, int runs) {
    double best = 1e9, worst = 0, best_seconds = 0, best_hz = 0;
    for (int run = 0; run < runs; ++run) {
        const double hz = clock_rate();
        const double start = thread_seconds();
        loop(passes);
        const double took = thread_seconds() - start;
        const double per_byte = took * hz / (bytes_per_pass * passes);
        if (per_byte < best) {
            best = per_byte;
            best_seconds = took;
            best_hz = hz;
        }
        if (per_byte > worst)
            worst = per_byte;
    }
    std::printf("%-36s %8.3f s %7.3f GHz %9.3f cycles/byte (runs %.3f-%.3f)\n", what, best_seconds,
                best_hz / 1e9, best, best, worst);
}

}  // namespace

int main(int argc, char** argv) {
    int passes = 1000, runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--clock") == 0) {
            std::printf("Clock: %.4f\n", clock_rate() / 1e9);
            return 0;
        }
        if (std::strcmp(argv[i], "--passes") == 0 && i + 1 < argc) {
            passes = std::atoi(argv[++i]);
            if (passes >= 1)
                continue;
        }
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            if (runs >= 1)
                continue;
        }
        std::fprintf(stderr, "usage: %s [--passes N] [--runs N] | --clock\n", argv[0]);
        return 2;
    }
    std::printf("%d passes of %.0f bytes each, the fastest of %d runs\n", passes, bytes_per_pass, runs);
    report("flag tests only, rolled", run_sweep<true, false, 1, false>, passes, runs);
    report("flag tests only, unrolled 8", run_sweep<true, false, 8, false>, passes, runs);
    report("write and read only, rolled", run_sweep<false, true, 1, false>, passes, runs);
    report("write and read only, unrolled 8", run_sweep<false, true, 8, false>, passes, runs);
    report("all of it, rolled", run_sweep<true, true, 1, false>, passes, runs);
    report("all of it, unrolled 8", run_sweep<true, true, 8, false>, passes, runs);
    report("five memory operations, unrolled 8", run_sweep<false, true, 8, true>, passes, runs);
    report("memset and memcpy of the same bytes", plain_copy, passes, runs);
    if (bounds_read_back != 255) {  // every loop ends on the value 255
        std::fprintf(stderr, "unexpected last byte %u\n", bounds_read_back);
        return 1;
    }
    return 0;
}
