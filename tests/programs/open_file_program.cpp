// SPDX-License-Identifier: GPL-2.0-or-later
// A program that opens a file of its own during the run, as a front end opens
// its display connection, then has a failure report shown and ends. Whatever
// the runtime writes to standard output or error must never reach that file,
// even when the program was started with those descriptors closed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "screen_runtime/program.hpp"
#include "screen_runtime/runtime.hpp"

namespace {

using namespace screen_runtime;

void run_with_a_file_open() {
    const char* path = std::getenv("OPEN_FILE");
    if (!path || open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600) < 0)
        std::abort();  // the test cannot show anything without its file
    print_text("page text");
    end_line();
    raise_failure(5);
    if (events_pending())
        check_events(1);
    end_program();
}

}  // namespace

int main(int argc, char** argv) { return run_program(argc, argv, run_with_a_file_open); }
