// Failure reports and critical errors in SDL message boxes.
//
// A box runs on a thread of its own, so that the asking thread can give up
// on a close request while the user still sees the box; the main thread keeps
// the window alive meanwhile. SDL's X11 box may run in a child process of
// ours: giving up ends that child, so no box outlives its question.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/platform.hpp"
#include "screen_runtime/sdl2/sdl2_frontend.hpp"

namespace screen_runtime {
namespace sdl2 {
namespace {

using namespace std::chrono_literals;

// What a box thread needs; shared, so a thread given up on may finish late.
struct box_job {
    std::string title, text;
    std::vector<std::string> labels;
    std::vector<SDL_MessageBoxButtonData> buttons;
    SDL_MessageBoxData data{};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    int result = -1;
    int button = -1;
    std::string error;
};

std::set<pid_t> child_processes() {
    std::set<pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc)
        return children;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
        if (FILE* stat = std::fopen(path, "r")) {
            int parent = 0;
            // pid (name) state ppid: the name may hold spaces, so skip to its ')'.
            char line[512];
            if (std::fgets(line, sizeof line, stat))
                if (const char* end = std::strrchr(line, ')'))
                    std::sscanf(end + 1, " %*c %d", &parent);
            std::fclose(stat);
            if (parent == self)
                children.insert(pid);
        }
    }
    closedir(proc);
    return children;
}

void end_box_processes(const std::set<pid_t>& before) {
    for (const pid_t child : child_processes())
        if (!before.count(child))
            kill(child, SIGKILL);
}

std::shared_ptr<box_job> make_job(SDL_Window* parent, Uint32 flags, const char* title,
                                  const char* text, const char* const* buttons, int count) {
    auto job = std::make_shared<box_job>();
    job->title = title;
    job->text = text;
    for (int i = 0; i < count; ++i)
        job->labels.emplace_back(buttons[i]);
    for (int i = 0; i < count; ++i) {
        Uint32 button_flags = 0;
        if (i == 0)
            button_flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i == count - 1)
            button_flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        job->buttons.push_back({button_flags, i, job->labels[static_cast<std::size_t>(i)].c_str()});
    }
    job->data = {flags | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT, parent, job->title.c_str(),
                 job->text.c_str(), count, job->buttons.data(), nullptr};
    return job;
}

void run_job(box_job& job) {
    // SDL's X11 box runs in a child process that now and then fails to start
    // (seen under Xvfb, about one call in five); a second try shows it.
    int button = -1;
    int result = -1;
    for (int attempt = 0; attempt < 3 && result < 0 && !the_host().close_requested(); ++attempt)
        result = SDL_ShowMessageBox(&job.data, &button);
    std::lock_guard lock(job.mutex);
    job.result = result;
    job.button = button;
    if (result < 0)
        job.error = SDL_GetError();
    job.done = true;
    job.finished.notify_all();
}

}  // namespace

void report_on_stderr(const char* title, const char* text, const char* outcome) noexcept {
    const auto put = [](const char* s) { detail::write_all(2, s, std::strlen(s)); };
    put("quarnelo: ");
    put(title);
    put(": ");
    for (const char* p = text; *p; ++p)
        detail::write_all(2, *p == '\n' ? " / " : p, *p == '\n' ? 3 : 1);
    put(" (");
    put(outcome);
    put(")\n");
}

int show_box(SDL_Window* parent, Uint32 flags, const char* title, const char* text,
             const char* const* buttons, int button_count) {
    host& h = the_host();
    const std::set<pid_t> children_before = child_processes();
    std::shared_ptr<box_job> job = make_job(parent, flags, title, text, buttons, button_count);
    std::thread worker([job] { run_job(*job); });
    std::unique_lock lock(job->mutex);
    while (!job->done && !h.close_requested())
        job->finished.wait_for(lock, 20ms);
    if (!job->done) {
        lock.unlock();
        end_box_processes(children_before);
        lock.lock();
        // A box shown in this process cannot be taken down: leave its thread
        // to the process's end, which follows the close at once.
        job->finished.wait_for(lock, 500ms, [&] { return job->done; });
        lock.unlock();
        if (job->done)
            worker.join();
        else
            worker.detach();
        return -2;
    }
    lock.unlock();
    worker.join();
    if (job->result < 0) {
        SDL_SetError("%s", job->error.c_str());
        return -1;
    }
    return job->button < 0 ? button_count - 1 : job->button;  // closed by the window manager
}

}  // namespace sdl2

answer sdl2_frontend::ask_yes_no(const std::string& title, const std::string& text) {
    static const char* const buttons[] = {"Yes", "No"};
    boxes_open_.fetch_add(1);
    const int chosen = sdl2::show_box(window_, SDL_MESSAGEBOX_WARNING, title.c_str(), text.c_str(),
                                      buttons, 2);
    boxes_open_.fetch_sub(1);
    if (chosen == -2)
        return answer::closed;
    if (chosen < 0) {
        const std::string outcome = std::string("no message box: ") + SDL_GetError() + "; answered No";
        sdl2::report_on_stderr(title.c_str(), text.c_str(), outcome.c_str());
        return answer::no;
    }
    return chosen == 0 ? answer::yes : answer::no;
}

void sdl2_frontend::show_critical(const char* title, const char* text) noexcept {
    static const char* const buttons[] = {"OK"};
    boxes_open_.fetch_add(1);
    int chosen = -1;
    try {
        chosen = sdl2::show_box(window_, SDL_MESSAGEBOX_ERROR, title, text, buttons, 1);
    } catch (...) {
        // No thread or no memory for one: straight on this thread.
        const SDL_MessageBoxButtonData ok{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT |
                                              SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
        const SDL_MessageBoxData data{SDL_MESSAGEBOX_ERROR, window_, title, text, 1, &ok, nullptr};
        int button = -1;
        chosen = SDL_ShowMessageBox(&data, &button) < 0 ? -1 : 0;
    }
    if (chosen == -1)
        sdl2::report_on_stderr(title, text, "no message box could be shown");
}

}  // namespace screen_runtime
