// SPDX-License-Identifier: GPL-2.0-or-later
// The values the runtime and the driver form at extended precision, for
// every input that matters, so that builds for different processors can be
// compared: each series as a count and a hash of every value, with samples.
//
//   number_dump              prints the dump
//   number_dump --check F    compares it with file F; differing lines on
//                            standard error, status 1 when any differ
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "screen_runtime/core/clock.hpp"
#include "screen_runtime/core/extended.hpp"
#include "screen_runtime/runtime.hpp"

namespace {

using namespace screen_runtime;

// FNV-1a over the values' bytes, least significant first on every processor.
class series_hash {
public:
    // Takes the low bytes of the value by shifting, not by reading memory, so the host's byte
    // order cannot reach the hash. With bytes = 4, 0x3F800000 goes in as 00, 00, 80, 3F. The count
    // may be at most 8, since a shift by 64 bits is undefined.
    void add(std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            hash_ = (hash_ ^ ((value >> (8 * i)) & 0xFF)) * 0x100000001B3u;
        // Counts values, not bytes, so the printed count is the length of the series.
        ++count_;
    }
    void add(const std::string& text) {
        for (unsigned char c : text)
            hash_ = (hash_ ^ c) * 0x100000001B3u;
        // The newline closes each text; without it "ab", "c" and "a", "bc" would give the same
        // hash.
        hash_ = (hash_ ^ '\n') * 0x100000001B3u;
        ++count_;
    }
    std::string line(const char* name) const {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%s count %llu hash %016llx", name,
                      static_cast<unsigned long long>(count_), static_cast<unsigned long long>(hash_));
        return buffer;
    }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325u;
    std::uint64_t count_ = 0;
};

// Copies the exact bit pattern, so even 0.0 and -0.0 are told apart. The float and double
// overloads must match the width passed on: 4 bytes and 8 digits here, 8 bytes and 16 digits for a
// double.
std::uint32_t bits_of(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Pads with leading zeros to the given width, so equal bits give equal text.
std::string hex(std::uint64_t bits, int digits) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%0*llx", digits, static_cast<unsigned long long>(bits));
    return buffer;
}

constexpr std::int64_t ms_per_day = detail::ms_per_day;

// The clock: a reading for every millisecond of the day.
void dump_clock(std::vector<std::string>& out) {
    const std::set<std::int64_t> samples{0,       1,        27,       28,       54,       55,      56,
                                         109,     110,      999,      1000,     59'999,   3'599'999,
                                         43'200'000, 86'399'944, 86'399'945, ms_per_day - 1};
    series_hash hash;
    // Held back until the loop ends, because the series line goes first and its hash is known only
    // then. The hash shows that a series differs; the samples give readable values to start from.
    std::vector<std::string> sampled;
    for (std::int64_t ms = 0; ms < ms_per_day; ++ms) {
        const float reading = detail::time_of_day_at(ms);
        hash.add(bits_of(reading), 4);
        if (samples.count(ms))
            sampled.push_back("clock " + std::to_string(ms) + " " + hex(bits_of(reading), 8) +
                              single_text(reading).bytes());
    }
    out.push_back(hash.line("clock"));
    out.insert(out.end(), sampled.begin(), sampled.end());
}

// The progress value: pass / 100 for every pass, and its number text.
void dump_progress(std::vector<std::string>& out) {
    const std::set<int> samples{1, 2, 3, 7, 10, 33, 99, 100, 101, 1234, 1999, 2000, 3333, 6789, 9999, 10000};
    // Hashed apart, so that a dump whose values agree but whose texts differ points at the number
    // formatting and not at the division.
    series_hash values, texts;
    std::vector<std::string> sampled;
    for (int pass = 1; pass <= 10000; ++pass) {
        const float progress = extended_quotient(static_cast<float>(pass), 100.0f);
        const std::string text = single_text(progress).bytes();
        values.add(bits_of(progress), 4);
        texts.add(text);
        if (samples.count(pass))
            sampled.push_back("progress " + std::to_string(pass) + " " + hex(bits_of(progress), 8) + text);
    }
    out.push_back(values.line("progress values"));
    out.push_back(texts.line("progress texts"));
    out.insert(out.end(), sampled.begin(), sampled.end());
}

// The result: end_time - start_time for readings taken across the day, over
// durations from none to nearly a day, past midnight as well.
void dump_results(std::vector<std::string>& out) {
    const std::int64_t durations[] = {0,      1,         54,         55,         1000,      12'345,
                                      59'999, 3'600'000, 43'200'000, 86'399'000, ms_per_day - 1};
    series_hash values, texts;
    std::vector<std::string> sampled;
    std::uint64_t serial = 0;
    // 17284 start times, the last at 86'397'717, with 11 durations each give 190124 results.
    for (std::int64_t start_ms = 0; start_ms < ms_per_day; start_ms += 4'999) {
        const double start_time = detail::time_of_day_at(start_ms);
        for (const std::int64_t duration : durations) {
            // The remainder wraps an end past midnight: 86'397'717 + 3'600'000 becomes 3'597'717.
            // The end is then earlier in the day than the start, and nothing here adds the day
            // back.
            const double end_time = detail::time_of_day_at((start_ms + duration) % ms_per_day);
            const double result = extended_difference(end_time, start_time);
            const std::string text = double_text(result).bytes();
            values.add(bits_of(result), 8);
            texts.add(text);
            // Takes 20 samples, from serial 0 on. 9973 is no multiple of the 11 durations, so the
            // samples move through them: serial 9973 is start 906 * 4'999 with duration 3'600'000.
            // A multiple of 11 would sample the same duration each time.
            if (serial++ % 9973 == 0)
                sampled.push_back("result " + std::to_string(start_ms) + "+" + std::to_string(duration) + " " +
                                  hex(bits_of(result), 16) + text);
        }
    }
    out.push_back(values.line("result values"));
    out.push_back(texts.line("result texts"));
    out.insert(out.end(), sampled.begin(), sampled.end());
}

// The order of the series is part of the format, because check() compares by position.
std::vector<std::string> dump() {
    std::vector<std::string> lines;
    dump_clock(lines);
    dump_progress(lines);
    dump_results(lines);
    return lines;
}

// Returns 0 when all lines match, 1 when some differ and 2 when the file cannot be read. Lines are
// paired by index, so one inserted line can make every later line differ too.
int check(const std::vector<std::string>& lines, const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "number_dump: cannot read " << path << "\n";
        return 2;
    }
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);)
        expected.push_back(line);
    int differences = 0;
    // Runs to the longer of the two, so missing or surplus lines count as differences, shown
    // against "(none)".
    for (std::size_t i = 0; i < std::max(lines.size(), expected.size()); ++i) {
        const std::string got = i < lines.size() ? lines[i] : "(none)";
        const std::string want = i < expected.size() ? expected[i] : "(none)";
        if (got != want) {
            ++differences;
            std::cerr << "line " << i + 1 << ": expected \"" << want << "\"\n         got      \"" << got << "\"\n";
        }
    }
    std::cerr << (differences ? "number_dump: " + std::to_string(differences) + " lines differ from "
                              : "number_dump: identical to ")
              << path << "\n";
    return differences ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before dump(), which forms all the values.
    set_extended_precision();
    const std::vector<std::string> lines = dump();
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0)
        return check(lines, argv[2]);
    // Any other arguments end here with 2, which keeps status 1 for real differences.
    if (argc != 1) {
        std::cerr << "usage: number_dump [--check expected_file]\n";
        return 2;
    }
    for (const std::string& line : lines)
        std::cout << line << "\n";
    return 0;
}
