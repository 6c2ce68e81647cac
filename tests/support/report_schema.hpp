// SPDX-License-Identifier: GPL-2.0-or-later
// Every report a test makes is checked against the schema in docs/ by
// python3-jsonschema (QUARNELO_PYTHON, QUARNELO_REPORT_SCHEMA and
// QUARNELO_VALIDATE_REPORT come from the build).
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace quarnelo::testing {

// "" when `text` is a report the schema accepts; else what is wrong with it.
inline std::string schema_problems(const std::string& text) {
    char path[] = "/tmp/quarnelo_report_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "no scratch file for the report";
    close(fd);
    std::ofstream(path, std::ios::binary) << text;
    const std::string command = std::string("'") + QUARNELO_PYTHON + "' '" + QUARNELO_VALIDATE_REPORT + "' '" +
                                QUARNELO_REPORT_SCHEMA + "' '" + path + "' 2>&1";
    std::string said;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        unlink(path);
        return "cannot start " + command;
    }
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        said.append(buffer, n);
    const int status = pclose(pipe);
    unlink(path);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    return said.empty() ? command + " failed" : said;
}

}  // namespace quarnelo::testing
