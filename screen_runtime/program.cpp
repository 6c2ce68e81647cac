// The runtime's entry for a program: the command line, the choice of front
// end, the process-wide handlers, then the run.
#include "screen_runtime/program.hpp"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "screen_runtime/core/host.hpp"
#include "screen_runtime/core/platform.hpp"
#include "screen_runtime/registry.hpp"

namespace screen_runtime {
namespace {

// Freed when memory runs out, so the "Out of memory" box has room to appear.
char* emergency_reserve = nullptr;

void on_out_of_memory() {
    delete[] emergency_reserve;
    emergency_reserve = nullptr;
    std::set_new_handler(nullptr);
    detail::critical_exit("Critical Error #7", "Out of memory");
}

const frontend_bootstrap* find_frontend(std::string_view name) {
    for (const frontend_bootstrap* candidate : registered_frontends())
        if (name == candidate->name)
            return candidate;
    return nullptr;
}

// The first front end that can serve here; says so when it is not the first choice.
const frontend_bootstrap* default_frontend() {
    std::string first_reason;
    for (const frontend_bootstrap* candidate : registered_frontends()) {
        const std::string reason = candidate->unusable_reason();
        if (reason.empty()) {
            if (!first_reason.empty())
                std::fprintf(stderr, "quarnelo: %s; running %s\n", first_reason.c_str(),
                             candidate->name);
            return candidate;
        }
        if (first_reason.empty())
            first_reason = reason;
    }
    return nullptr;
}

}  // namespace

std::string usage_text() {
    std::string text =
        "Usage: quarnelo [OPTION]\n"
        "Measures how fast an emulated PC colour text screen can be written and read\n"
        "through its video memory: every byte value 0-255 into rows 5 to 23, each read\n"
        "back, 10000 times over; then shows the elapsed seconds and waits for a key.\n"
        "\n"
        "Options (with none, the first front end that can run here is used):\n";
    for (const frontend_bootstrap* candidate : registered_frontends()) {
        char line[160];
        std::snprintf(line, sizeof line, "  --%-10s %s\n", candidate->name, candidate->description);
        text += line;
    }
    text +=
        "  --help       show this text and exit\n"
        "  --version    show the version and exit\n"
        "\n"
        "Keys: Pause holds the run until another key; Ctrl+Break, Alt+F4 or closing the\n"
        "window ends it. The exit status is 0 after a normal end, a close or a declined\n"
        "failure report.\n";
    return text;
}

int run_program(int argc, char** argv, program_function program) {
    detail::prepare_process();  // before anything opens a file
    // First of all, so that a close during start-up is a close, not a kill.
    detail::install_close_signals();
    const frontend_bootstrap* chosen = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage_text().c_str(), stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("quarnelo %s\n", runtime_version);
            return 0;
        }
        const frontend_bootstrap* named =
            argument.starts_with("--") ? find_frontend(argument.substr(2)) : nullptr;
        if (!named || chosen) {
            std::fprintf(stderr, "quarnelo: %s '%s'; see 'quarnelo --help'\n",
                         named ? "only one front end can be chosen, not also" : "unknown option",
                         argv[i]);
            return 2;
        }
        chosen = named;
    }
    if (!chosen)
        chosen = default_frontend();
    if (!chosen) {
        std::fputs("quarnelo: no front end can run here\n", stderr);
        return 1;
    }

    // The handler first: a reserve that cannot be had is already the report.
    std::set_new_handler(on_out_of_memory);
    emergency_reserve = new char[256 * 1024];
    detail::set_binary_input();
    const std::unique_ptr<frontend> front = chosen->create();
    return run_on(*front, system_time_source(), program);
}

}  // namespace screen_runtime
