// SPDX-License-Identifier: GPL-2.0-or-later
// The text-screen runtime as a program sees it: an emulated 80x25 colour text
// screen, a PC memory image reached through a segment window, cursor text,
// number text, a key queue, a time-of-day clock, per-statement event checks
// and the end-of-program step.
//
// Every operation here runs on the program thread. The byte operations and the
// pending-event test are defined inline because they are the benchmark's inner
// loop: the optimiser must see through them where the program calls them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// The inner-loop operations, and a program's loops and their bodies, must be
// inlined where they are called, whatever the optimiser thinks of the size of
// the caller. Placed before a function (with `inline` where a free function
// needs it) or after a lambda's parameters.
#if defined(__GNUC__)
#define SCREEN_RUNTIME_HOT __attribute__((always_inline))
#else
#define SCREEN_RUNTIME_HOT
#endif

namespace screen_runtime {

// A byte string with an explicit length (bytes are code page 437 characters).
class Text {
public:
    Text() = default;
    Text(const char* literal) : bytes_(literal) {}
    Text(std::string_view bytes) : bytes_(bytes) {}
    explicit Text(std::string bytes) : bytes_(std::move(bytes)) {}

    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    std::uint8_t operator[](std::size_t i) const { return static_cast<std::uint8_t>(bytes_[i]); }
    std::string_view view() const { return bytes_; }
    const std::string& bytes() const { return bytes_; }

    friend Text operator+(Text first, const Text& second) {
        first.bytes_ += second.bytes_;
        return first;
    }
    friend bool operator==(const Text&, const Text&) = default;

private:
    std::string bytes_;
};

namespace detail {

// Every linear address a segment:offset pair can form: FFFF:FFFF is 10FFEFh.
inline constexpr std::uint32_t memory_size = 0x10FFF0;

// Bytes are atomics because the picture builder reads the text page while the
// program writes it, without a lock; relaxed byte accesses cost a plain move.
extern std::atomic<std::uint8_t> memory_image[memory_size];

// Owned by the program thread alone.
struct program_state {
    std::atomic<std::uint8_t>* segment_base;
    bool failure_held;           // a failure waits for the end of its statement
    std::int32_t held_failure;   // its number while it waits
};
extern program_state program;

// Where the byte operations point while a failure is held: 64 KiB each, the
// first written and never read, the second read and never written.
extern std::atomic<std::uint8_t> discarded_writes[0x10000];
extern std::atomic<std::uint8_t> reads_while_held[0x10000];

// Set by a held failure, a close request or a pause; read after every statement.
// A byte rather than a bool: the byte atomics' load is always inlined, also
// where the optimiser has run out of inlining budget (mingw's sweep).
extern std::atomic<std::uint8_t> pending_events;

[[gnu::cold, gnu::noinline]] void raise_overflow();
[[gnu::cold, gnu::noinline]] std::int32_t round_overflow();

SCREEN_RUNTIME_HOT inline bool offset_in_range(std::int32_t offset) {
    // -65536..65535 as one unsigned compare, with no signed overflow at the extremes.
    return static_cast<std::uint32_t>(offset) + 65536u < 131072u;
}

// Rounds to nearest, ties to even (the mode the program keeps), and tells
// whether the result is in the 32-bit range. At run time lrint gives NaN and
// values out of range the 64-bit "indefinite" value, which fails the range
// test; folded at compile time it gives 0 for a NaN, hence the NaN test for
// constants. Where value is converted from a narrow integer all of it folds:
// the optimiser proves it a whole number in range, which it then is already.
// Said in so many words because not every compiler folds lrint of a converted
// integer by itself (Clang keeps the two conversions and the range test, four
// instructions and a branch for each byte the sweep rounds), while both fold
// rint of one and the comparisons. The test folds away or is never made.
SCREEN_RUNTIME_HOT inline bool round_into_int32(double value, std::int32_t& rounded) {
    if (__builtin_constant_p(value) && __builtin_isnan(value))
        return false;
    const bool known_whole = __builtin_rint(value) == value && value >= -2147483648.0 && value < 2147483648.0;
    if (__builtin_constant_p(known_whole) && known_whole) {
        rounded = static_cast<std::int32_t>(value);
        return true;
    }
    const long long wide = __builtin_llrint(value);
    rounded = static_cast<std::int32_t>(wide);
#if !defined(__i386__) && !defined(__x86_64__)
    // ARM's conversion saturates instead, and makes a NaN 0: tested apart,
    // behind a test that folds away for a converted integer (the sweep's).
    if (__builtin_rint(value) != value && __builtin_isnan(value))
        return false;
#endif
    return static_cast<unsigned long long>(wide) + 0x80000000ull < 0x100000000ull;
}

}  // namespace detail

// ---- The screen and the window ----

// The window's title bar shows the text.
void set_window_title(const Text& title);
// Only mode 0, the 80x25 colour text mode the runtime starts in; others raise 5.
void select_screen_mode(std::int32_t mode);
// Every cell of rows 1-25 becomes a blank in the current colours; cursor to 1,1.
void clear_screen();
// The same for area 0 or 1; area 2 clears only the print region. Others raise 5.
void clear_screen(std::int32_t area);
// Rows 1-25, columns 1-80; anything else raises 5 and leaves the cursor.
void set_cursor(std::int32_t row, std::int32_t column);
// Writes the text at the cursor in the current colours, after the line-fit rule.
void print_text(const Text& text);
// Cursor to column 1 of the next row, scrolling the print region (rows 1-24).
void end_line();

// ---- Numbers ----

// Nearest integer, ties to even. A value beyond the 32-bit range, or NaN,
// raises 6 and yields 0.
SCREEN_RUNTIME_HOT inline std::int32_t round_to_integer(double value) {
    std::int32_t rounded;
    if (detail::round_into_int32(value, rounded)) [[likely]]
        return rounded;
    return detail::round_overflow();
}

// Number text of a single-precision value: " 1.5", "-.25", " 1.234568E+07".
Text single_text(float value);
// Number text of a double-precision value, with "D" as exponent letter.
Text double_text(double value);

// ---- The memory image ----

// -65536..65535, used modulo 65536: the window starts at segment * 16. Outside
// the range raises 6 and the segment stays.
void select_segment(std::int32_t segment);

// The segment window and the held-failure flag as the byte operations see
// them, copied into a value a program may keep as a local: in an inner loop
// the optimiser can then hold it in registers instead of reloading it after
// every byte store (an atomic store counts, for the optimiser, as a write to
// any global). The copy is exact only while nothing out of line runs, so it
// refreshes itself after each of its own failures, and its owner must call
// refresh() after any other runtime call, check_events included.
//
// A held failure needs no test of its own: it points writes at a scratch
// area nothing reads and reads at an area nothing writes, which is exactly
// "the rest of the statement does nothing, reads yield 0".
class memory_window {
public:
    SCREEN_RUNTIME_HOT memory_window() { refresh(); }
    SCREEN_RUNTIME_HOT void refresh() {
        const detail::program_state state = detail::program;
        writes_ = state.failure_held ? detail::discarded_writes : state.segment_base;
        reads_ = state.failure_held ? detail::reads_while_held : state.segment_base;
    }

    // Stores the low 8 bits of value at segment base + (offset mod 65536).
    SCREEN_RUNTIME_HOT void write_byte(std::int32_t offset, std::int32_t value) {
        if (!detail::offset_in_range(offset)) [[unlikely]] {
            fail();
            return;
        }
        writes_[static_cast<std::uint32_t>(offset) & 0xFFFFu].store(static_cast<std::uint8_t>(value),
                                                                    std::memory_order_relaxed);
    }

    // The byte at segment base + (offset mod 65536); 0 after a failure.
    SCREEN_RUNTIME_HOT std::int32_t read_byte(std::int32_t offset) {
        if (!detail::offset_in_range(offset)) [[unlikely]] {
            fail();
            return 0;
        }
        return reads_[static_cast<std::uint32_t>(offset) & 0xFFFFu].load(std::memory_order_relaxed);
    }

    // screen_runtime::round_to_integer, keeping the copy exact when it fails.
    SCREEN_RUNTIME_HOT std::int32_t round_to_integer(double value) {
        std::int32_t rounded;
        if (detail::round_into_int32(value, rounded)) [[likely]]
            return rounded;
        fail();
        return 0;
    }

private:
    // While a failure is held a second one changes nothing, as raise_failure keeps the first.
    SCREEN_RUNTIME_HOT void fail() {
        detail::raise_overflow();
        refresh();
    }

    std::atomic<std::uint8_t>* writes_;
    std::atomic<std::uint8_t>* reads_;
};

// Stores the low 8 bits of value at segment base + (offset mod 65536).
SCREEN_RUNTIME_HOT inline void write_byte(std::int32_t offset, std::int32_t value) {
    memory_window().write_byte(offset, value);
}

// The byte at segment base + (offset mod 65536); 0 after a failure.
SCREEN_RUNTIME_HOT inline std::int32_t read_byte(std::int32_t offset) { return memory_window().read_byte(offset); }

// ---- Time and keys ----

// Seconds since local midnight on the 1/18.2 s grid, as a single.
float read_time_of_day();
// Never waits: "" when no key is queued, one character, or a zero then the scan code.
Text read_key();

// ---- Events, failures and the end ----

// The pending-event flag: a failure is held, a close was requested or Pause pressed.
SCREEN_RUNTIME_HOT inline bool events_pending() { return detail::pending_events.load(std::memory_order_relaxed) != 0; }

namespace detail {
// Not const, so the optimiser cannot fold it back into the flag's own address.
inline const std::atomic<std::uint8_t>* pending_events_address = &pending_events;
}  // namespace detail

// events_pending() through the flag's address held in a local: in an inner
// loop the optimiser keeps the address in a register, and each test is then
// three bytes shorter than one addressed from the instruction pointer. The
// sweep's innermost loop makes three tests; with them short it fits one
// 64-byte line, which on the processors measured is worth a quarter of its speed.
class event_flag {
public:
    SCREEN_RUNTIME_HOT event_flag() : flag_(detail::pending_events_address) {}
    SCREEN_RUNTIME_HOT bool pending() const { return flag_->load(std::memory_order_relaxed) != 0; }

private:
    const std::atomic<std::uint8_t>* flag_;
};
// Handles the pause, the close request or the held failure of this statement.
// Does not return after a close request or a declined failure report.
void check_events(std::uint32_t statement);
// Raises a numbered failure (0 or less counts as 5); held to the end of the statement.
void raise_failure(std::int32_t number);
// Shows "Press any key to continue" on row 25, waits for a fresh key, ends with status 0.
[[noreturn]] void end_program();

// ---- Process set-up a program makes before its first statement ----

// x87 precision to 64-bit significands where the processor has such a setting;
// rounding to nearest-even and every floating-point exception masked.
void set_extended_precision();
// Integer division by zero shows "Division by zero" and ends with status 0.
void install_arithmetic_fault_handler();

}  // namespace screen_runtime
