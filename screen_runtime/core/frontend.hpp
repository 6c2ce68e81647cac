// SPDX-License-Identifier: GPL-2.0-or-later
// The one interface between the runtime's core and whatever shows the screen.
//
// A front end shows frames and turns the user's input into calls on the host.
// It never touches the memory image: the core owns the bytes. Each call below
// says on which thread it runs and whether it may block.
//
// The kit: a front end includes these headers of the core and no others, and
// calls nothing in `detail`, which is the core's own.
//   core/frontend.hpp   this interface, the frame, the bootstrap record
//   core/text_page.hpp  the screen's size (text_columns, text_rows, page_bytes)
//   core/host.hpp       the host: key presses, close requests, frames, the
//                       title, the page now; the_host() and critical_exit()
//                       for signal and critical paths
//   core/picture.hpp    the 640x400 picture, its palette and blink phase
//   core/glyphs.hpp     the screen's font (vga_glyphs)
//   core/cp437.hpp      code page 437 to and from Unicode and UTF-8; next_utf8
//   core/pc_keyboard.hpp the PC keyboard: each key's entries, a typed
//                       character's key, the key actions and apply_key
//   core/scaling.hpp    the page at a whole factor, the window's options
//   core/run_end.hpp    how a run ends, the page's characters and the
//                       program's progress reader
//   core/streams.hpp    standard input and error without stdio
// A front end folder holds frontend.hpp (its class, in its own namespace
// screen_runtime::<folder>), frontend.cpp (start, run, wake, stop and the
// loop, and the bootstrap record), message_box.cpp (ask_yes_no and
// show_critical) and whatever else it needs; docs/writing-a-frontend.md says
// more, and how screen_runtime/CMakeLists.txt registers it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "screen_runtime/core/text_page.hpp"

namespace screen_runtime {

class host;

// One picture of text page 0, as the housekeeping thread sampled it.
struct frame {
    std::array<std::uint8_t, page_bytes> cells{};  // character, attribute, row-major
    bool blink_visible = true;                     // phase of blinking cells
    std::vector<std::uint32_t> pixels;             // 640x400 0x00RRGGBB; empty unless wanted
    std::uint64_t serial = 0;                      // grows with every new frame
};

enum class answer { yes, no, closed };

class frontend {
public:
    virtual ~frontend() = default;

    // Main thread, once, before the program thread exists. Returns "" when the
    // front end can run, otherwise a one-line reason (no display, no terminal).
    virtual std::string start(host& h) = 0;

    // Main thread. Shows the screen and runs the event loop; returns only once
    // h.program_has_ended(). Blocks.
    virtual void run(host& h) = 0;

    // Any thread (not a signal handler); never blocks. A new frame, a new title
    // or the end of the program is waiting for the event loop.
    virtual void wake() = 0;

    // Program thread; blocks until the user answers a failure report. Returns
    // answer::closed within 100 ms of a close request. Title and text are UTF-8.
    virtual answer ask_yes_no(const std::string& title, const std::string& text) = 0;

    // Any thread, right before the process ends on a critical error; blocks
    // until dismissed. Must not allocate more than it can do without.
    virtual void show_critical(const char* title, const char* text) noexcept = 0;

    // Main thread, once, after the program and housekeeping threads stopped.
    virtual void stop() = 0;

    // Whether frames must carry pixels (a window) or only cells (a terminal).
    virtual bool wants_pixels() const = 0;
};

// How the runtime finds a front end: one record per front-end folder.
struct frontend_bootstrap {
    const char* name;         // the option that picks it: --<name>
    const char* description;  // one line for --help
    // "" when it can serve here without being asked for, else why not (no
    // display, no terminal); it may still be asked for explicitly.
    std::string (*unusable_reason)();
    std::unique_ptr<frontend> (*create)();
    // Front ends that scale the page (the windows): the largest whole factor
    // at which it fits the screen here, 0 when that cannot be told (no
    // display). Null for those that do not scale, which --scale and
    // --fullscreen then do not apply to.
    int (*largest_scale)() = nullptr;
};

}  // namespace screen_runtime
