// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/core/run_end.hpp"

#include <atomic>
#include <cstring>
#include <string_view>

namespace screen_runtime {
namespace {

// Keeps one process-wide note of how the run ended, stored and loaded atomically so that threads
// may share it; it reads as not_ended until an end is noted and again after it is forgotten.
// Separately, turns a copied page of cells into trimmed rows of text.
std::atomic<run_end> last_end{run_end::not_ended};

}  // namespace

const char* run_end_name(run_end end) {
    switch (end) {
    case run_end::finished: return "finished";
    case run_end::closed: return "closed";
    case run_end::failure_declined: return "failure declined";
    case run_end::internal_error: return "internal error";
    case run_end::not_started: return "not started";
    case run_end::not_ended: break;
    }
    return "not ended";
}

page_characters::page_characters(const std::uint8_t* cells) { std::memcpy(cells_.data(), cells, cells_.size()); }

std::string page_characters::row(int row) const {
    std::string text;
    if (row < 1 || row > text_rows)
        return text;
    // Characters sit at even offsets and attributes at odd ones, so row 2 starts at byte 160 and
    // its second character is byte 162.
    const std::size_t first = static_cast<std::size_t>(row - 1) * text_columns * 2;
    for (int column = 0; column < text_columns; ++column)
        text += static_cast<char>(cells_[first + static_cast<std::size_t>(column) * 2]);
    // The explicit length 2 keeps the zero code in the set; a row of nothing but blanks finds no
    // match and becomes empty.
    const std::size_t kept = text.find_last_not_of(std::string_view(" \0", 2));
    text.resize(kept == std::string::npos ? 0 : kept + 1);
    return text;
}

namespace detail {

void note_run_end(run_end end) noexcept { last_end.store(end); }
run_end noted_run_end() noexcept { return last_end.load(); }
void forget_run_end() noexcept { last_end.store(run_end::not_ended); }

}  // namespace detail

}  // namespace screen_runtime
