// SPDX-License-Identifier: GPL-2.0-or-later
// A run's lifecycle: start-up, the program thread, the housekeeping and
// timed-event threads around the front end's loop, and the exit status.
#include "screen_runtime/core/run.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/keyboard.hpp"
#include "screen_runtime/core/layout.hpp"
#include "screen_runtime/core/picture.hpp"
#include "screen_runtime/core/run_end.hpp"
#include "screen_runtime/core/state.hpp"

namespace screen_runtime {
namespace {

using namespace std::chrono_literals;
using detail::shared;

// Lack of memory or of threads, wherever it shows, is to the user what the
// runtime's own allocations report when memory runs out.
[[noreturn]] void out_of_memory() noexcept { critical_exit(critical_error::out_of_memory); }

// A thread of the run. Its creation fails when memory (for its stack) or the
// process's thread allowance runs out; other threads may already run then, so
// nothing can unwind: the critical error ends the process.
template <class... Arguments>
std::thread start_thread(Arguments&&... arguments) noexcept {
    try {
        return std::thread(std::forward<Arguments>(arguments)...);
    } catch (...) {
        out_of_memory();
    }
}

// The exit status for the exception being handled, said on standard error;
// called only inside a catch block.
int status_of_current_exception() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        // A request the allocator refuses outright, without asking the
        // new-handler: to the user it is the same exhausted memory.
        out_of_memory();
    } catch (const std::system_error& e) {
        if (e.code() == std::errc::resource_unavailable_try_again || e.code() == std::errc::not_enough_memory)
            out_of_memory();
        std::fprintf(stderr, "quarnelo: internal error: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarnelo: internal error: %s\n", e.what());
    } catch (...) {
        std::fputs("quarnelo: internal error: an unknown exception\n", stderr);
    }
    return internal_error_status;
}

// A thread that does one small job on a fixed period until stopped.
class periodic_thread {
public:
    template <class Job>
    periodic_thread(std::chrono::milliseconds period, Job job)
        : thread_(start_thread([this, period, job]() mutable {
              auto next = std::chrono::steady_clock::now();
              std::unique_lock lock(mutex_);
              while (!stopping_) {
                  lock.unlock();
                  job();
                  lock.lock();
                  next += period;
                  stop_.wait_until(lock, next, [this] { return stopping_; });
              }
          })) {}
    ~periodic_thread() { stop(); }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stop_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

// The housekeeping thread's work: pass close requests on, and sample the
// text page into a new frame when the picture changed.
class picture_keeper {
public:
    picture_keeper(frontend& front, time_source& clock) : front_(front), clock_(clock) {}

    void tick() {
        shared_state_close();
        if (shared().paused.load())
            return;  // the picture stays frozen while paused
        detail::copy_text_page(work_.cells.data());
        const bool blink = blink_visible_at(clock_.elapsed_ms());
        if (published_ && work_.cells == last_cells_ && (blink == last_blink_ || !any_blinking()))
            return;
        if (front_.wants_pixels()) {
            work_.pixels.resize(static_cast<std::size_t>(picture_width) * picture_height);
            build_picture(work_.cells.data(), blink, work_.pixels.data());
        }
        work_.blink_visible = blink;
        work_.serial = ++serial_;
        last_cells_ = work_.cells;
        last_blink_ = blink;
        published_ = true;
        detail::publish_frame(work_);
    }

private:
    void shared_state_close() {
        if (close_forwarded_ || !shared().close_requested.load())
            return;
        close_forwarded_ = true;
        detail::wake_program();
        front_.wake();
    }

    bool any_blinking() const {
        for (int i = 1; i < page_bytes; i += 2)
            if (work_.cells[i] & 0x80)
                return true;
        return false;
    }

    frontend& front_;
    time_source& clock_;
    frame work_;
    std::array<std::uint8_t, page_bytes> last_cells_{};
    bool last_blink_ = true;
    bool published_ = false;
    bool close_forwarded_ = false;
    std::uint64_t serial_ = 0;
};

void program_thread_main(program_function program) {
    int status = 0;
    try {
        program();
    } catch (const detail::program_ended& end) {
        status = end.status;
    } catch (...) {
        status = status_of_current_exception();
    }
    shared().exit_status.store(status);
    shared().program_ended.store(true);
    detail::wake_program();
    if (frontend* front = shared().front)
        front->wake();
}

}  // namespace

namespace {

// The front end's last step and the status the process ends with.
int finish_run(frontend& front, int status) {
    try {
        front.stop();
    } catch (...) {
        status = status_of_current_exception();
        detail::note_run_end(run_end::internal_error);
    }
    shared().close_requested.store(false);  // the next run in this process starts afresh
    return shared().output_lost.load() ? lost_output_status : status;
}

}  // namespace

int run_on(frontend& front, time_source& clock, program_function program) {
    host& h = the_host();
    detail::reset_runtime(&front, true);
    try {
        if (const std::string why = front.start(h); !why.empty()) {
            std::fprintf(stderr, "quarnelo: %s\n", why.c_str());
            detail::reset_runtime(nullptr);
            return 1;
        }
    } catch (...) {
        const int status = status_of_current_exception();
        detail::reset_runtime(nullptr);
        return status;
    }
    // Ends at once on a close request; the program then never starts.
    detail::align_clock(clock);
    if (h.close_requested())
        return finish_run(front, 0);
    detail::discard_keys();  // a key pressed during start-up does not count
    detail::set_up_screen();
    detail::forget_frames();
    detail::refresh_tick_count();

    std::thread program_thread = start_thread(program_thread_main, program);
    picture_keeper keeper(front, clock);
    periodic_thread housekeeping(32ms, [&keeper] { keeper.tick(); });
    periodic_thread timed_events(16ms, [] { detail::refresh_tick_count(); });

    int failure = 0;
    try {
        front.run(h);
    } catch (...) {
        failure = status_of_current_exception();
    }
    if (!h.program_has_ended())
        h.request_close();  // a front end that gave up still ends the program
    program_thread.join();
    timed_events.stop();
    housekeeping.stop();
    // The close that ended the program was the runtime's, not the user's.
    if (failure != 0)
        detail::note_run_end(run_end::internal_error);
    return finish_run(front, failure != 0 ? failure : shared().exit_status.load());
}

}  // namespace screen_runtime
