// SPDX-License-Identifier: GPL-2.0-or-later
// The command line read many times in one process, as a program that reads
// it more than once would: each line as if it were the first, whatever the
// line before left in the C library's option state (an error in the middle
// of "-hx", a value taken from the next argument). The options of a layer
// above are matched in the same table as the runtime's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_runtime/program.hpp"

namespace {

using namespace screen_runtime;
using request = command_line::request;

struct read_line {
    command_line line;
    std::vector<std::string> taken;  // the layer's options as it was handed them: name=value
};

read_line read(std::vector<std::string> words) {
    read_line result;
    command_line_extension extension;
    extension.options = {{"result-file", true}, {"runs", true}, {"json", false}};
    extension.take = [&result](std::string_view name, std::string_view value) -> std::string {
        result.taken.push_back(std::string(name) + "=" + std::string(value));
        return value == "bad" ? "bad value" : "";
    };
    words.insert(words.begin(), "program");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    result.line = read_command_line(static_cast<int>(words.size()), argv.data(), &extension);
    return result;
}

TEST(command_line, each_reading_starts_afresh) {
    const struct {
        std::vector<std::string> words;
        std::string error;
        request wanted;
        std::vector<std::string> taken;
        int scale;
    } cases[] = {
        {{}, "", request::run, {}, 0},
        {{"-hx"}, "invalid option -- 'x'", request::help, {}, 0},
        {{"--json"}, "", request::run, {"json="}, 0},
        {{"--ru", "3", "--j"}, "", request::run, {"runs=3", "json="}, 0},
        {{"--result-file=-", "--scale", "2"}, "", request::run, {"result-file=-"}, 2},
        {{"--sc"}, "option '--scale' requires an argument", request::run, {}, 0},
        {{"--runs", "--json"}, "", request::run, {"runs=--json"}, 0},
        {{"--js=1"}, "option '--json' doesn't allow an argument", request::run, {}, 0},
        {{"--r", "1"}, "option '--r' is ambiguous; possibilities: '--result-file' '--runs'", request::run, {}, 0},
        {{"--ver", "--help", "-h"}, "", request::version, {}, 0},
        {{"--nothing=1"}, "unrecognized option '--nothing'", request::run, {}, 0},
        {{"--json", "x", "--runs=1"}, "extra operand 'x'", request::run, {"json="}, 0},
        {{"--", "--json"}, "extra operand '--json'", request::run, {}, 0},
        {{"--"}, "", request::run, {}, 0},
        {{"-"}, "extra operand '-'", request::run, {}, 0},
        {{"--runs=bad", "--json"}, "bad value", request::run, {"runs=bad"}, 0},
        {{"-h"}, "", request::help, {}, 0},
    };
    // Twice over, so that the first case too follows a reading that failed.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            std::string shown;
            for (const std::string& word : c.words)
                shown += " " + word;
            const read_line got = read(c.words);
            EXPECT_EQ(got.line.error, c.error) << shown;
            EXPECT_EQ(got.line.wanted, c.wanted) << shown;
            EXPECT_EQ(got.taken, c.taken) << shown;
            EXPECT_EQ(got.line.launch.scale, c.scale) << shown;
        }
    }
}

}  // namespace
