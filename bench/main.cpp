#include "bench/benchmark.hpp"
#include "screen_runtime/program.hpp"

int main(int argc, char** argv) {
    return screen_runtime::run_program(argc, argv, [] { quarnelo::run_benchmark(); });
}
