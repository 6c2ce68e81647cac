// Provokes the runtime's critical errors: `divide` divides an integer by
// zero, `memory` asks the runtime for more memory than there is.
#include <cstdint>
#include <cstring>
#include <string>

#include "screen_runtime/program.hpp"
#include "screen_runtime/runtime.hpp"

namespace {

using namespace screen_runtime;

const char* fault = "";

// Done in assembly so that no sanitizer steps in before the processor does.
int divide(int dividend, int divisor) {
    int quotient = dividend;
    asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(divisor) : "edx", "cc");
    return quotient;
}

void faulting_run() {
    install_arithmetic_fault_handler();
    print_text("before the fault");
    end_line();
    if (std::strcmp(fault, "divide") == 0) {
        volatile int zero = 0;
        print_text(single_text(static_cast<float>(divide(1, zero))));
    } else if (std::strcmp(fault, "memory") == 0) {
        // The longest text there can be: far beyond the memory of any
        // machine, 32-bit or 64-bit, so the runtime's allocation fails.
        print_text(Text(std::string(std::string().max_size() / 2, 'x')));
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
        return run_program(argc - 1, argv + 1, faulting_run);
    }
    return run_program(argc, argv, faulting_run);
}
