// SPDX-License-Identifier: GPL-2.0-or-later
// Provokes the runtime's critical errors: `divide` divides an integer by
// zero, `memory` asks the runtime for more memory than there is.
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "screen_runtime/reports/program.hpp"
#include "screen_runtime/runtime.hpp"
#include "tests/programs/integer_division.hpp"

namespace {

using namespace screen_runtime;

const char* fault = "";

void faulting_run() {
    install_arithmetic_fault_handler();
    print_text("before the fault");
    end_line();
    if (std::strcmp(fault, "divide") == 0) {
        volatile int zero = 0;
        print_text(single_text(static_cast<float>(quarnelo::testing::divide_integers(1, zero))));
    } else if (std::strcmp(fault, "memory") == 0) {
        // All but one page of the address space: more than any process,
        // 32-bit or 64-bit, can be given, so the allocation fails. (The
        // longest text a 32-bit string holds, a gigabyte, would be granted.)
        // Called by name and kept in a volatile: an optimiser may drop a
        // new-expression whose block goes unused (Clang does), not this.
        volatile std::size_t size = std::numeric_limits<std::size_t>::max() - 4095;
        static void* volatile block = nullptr;
        block = ::operator new(size);
        print_text(Text(std::string_view(static_cast<const char*>(block), 1)));
    }
    print_text("no fault happened");
    end_line();
    end_program();
}

}  // namespace

int main(int argc, char** argv) {
    // The fault's name comes first; the rest is the runtime's own command line.
    if (argc > 1) {
        fault = argv[1];
        argv[1] = argv[0];
        return reports::run_program(argc - 1, argv + 1, faulting_run);
    }
    return reports::run_program(argc, argv, faulting_run);
}
