// SPDX-License-Identifier: GPL-2.0-or-later
// The reports' entry: the runtime's command line with the reports' options,
// then one run reported, or a series of runs.
#include "screen_runtime/reports/program.hpp"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "screen_runtime/core/platform.hpp"
#include "screen_runtime/reports/comparison.hpp"
#include "screen_runtime/reports/measure_options.hpp"
#include "screen_runtime/reports/run_measures.hpp"
#ifdef _WIN32
#include "screen_runtime/platform/windows.hpp"
#endif
#include "screen_runtime/reports/repeated_runs.hpp"
#include "screen_runtime/reports/run_report.hpp"

namespace screen_runtime::reports {
namespace {

// What the reports' options asked for.
struct report_request {
    destinations to;  // --json, --result-file
    long runs = 0;    // --runs N; 0: one run in this process
    measures::measure_options measures;  // --warmup, the exports, --compare
};

constexpr const char* help_text =
    "Reports (without them a run is as above):\n"
    "      --json       after the run, one JSON object on standard output with the\n"
    "                   result, how the run ended and its context; the headless\n"
    "                   page is then in the object, not on standard output\n"
    "      --result-file=PATH  the same object written to PATH: a file is replaced\n"
    "                   whole, keeping its mode; a device or FIFO is written\n"
    "                   into; - is standard output\n"
    "      --runs=N     run the whole program N times, each in a fresh process\n"
    "                   (headless unless a front end is chosen), print each result\n"
    "                   and mean, standard deviation, median, min and max\n";

constexpr const char* status_one_text =
    " 1  if the chosen front end cannot start, this text or a report cannot be\n"
    "    written, one of the --runs failed, a --compare report cannot be read or\n"
    "    compared, or NEW is slower beyond --fail-if-slower,\n";

// --runs' count: a whole number from 1 to a million; 0 otherwise.
long run_count(std::string_view text) {
    long count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // Text after the digits ("10x") and a number too large for a long are refused here as well as
    // counts out of range.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || count < 1 || count > 1000000)
        return 0;
    return count;
}

// Both callbacks keep a reference to the request, so it must outlive the returned extension. They
// fill it in while the command line is read, and return an empty string to accept or a message to
// refuse.
command_line_extension extension_for(report_request& request) {
    command_line_extension extension;
    // The flag says whether the option takes a value; --json alone takes none.
    extension.options = {{"result-file", true}, {"runs", true}, {"json", false}};
    for (const char* name : measures::option_names)
        extension.options.push_back({name, true});
    extension.take = [&request](std::string_view name, std::string_view value) -> std::string {
        if (measures::is_option(name)) {
            return measures::take_option(name, std::string(value), request.measures);
        } else if (name == "json") {
            request.to.json = true;
        } else if (name == "result-file") {
            request.to.result_file = std::string(value);
        } else {
            // from_chars takes a sign; a count is digits alone.
            request.runs = value.starts_with('-') || value.starts_with('+') ? 0 : run_count(value);
            // 0 serves as the mark of a bad count, which works because 0 is itself not allowed.
            // "-5", "+5" and "5x" all end here.
            if (request.runs == 0)
                return "invalid number of runs '" + std::string(value) + "' (a whole number from 1 to 1000000)";
        }
        return {};
    };
    // The one operand there is: --compare's second report.
    extension.operand = [&request](std::string_view operand) -> std::string {
        // In "--compare a b", a arrives as the option's value and b comes here. An operand without
        // --compare before it, or a third name, is refused as extra.
        if (!request.measures.compare_old || request.measures.compare_new)
            return "extra operand '" + std::string(operand) + "'";
        request.measures.compare_new = std::string(operand);
        return {};
    };
    extension.help = std::string(help_text) + measures::help_text;
    extension.status_one = status_one_text;
    return extension;
}

// After a run: its report, from the record. A report that cannot be
// delivered makes the status 1.
int report_run(const report_request& request, const program_identity& identity, const run_record& record,
               const program_reporting& reporting, measures::run_meter& meter) {
    const page_characters page(record.final_page.data());
    // Stays empty when the program has no result reader or its reader finds nothing on the page.
    std::optional<program_result> result;
    if (reporting.result)
        result = reporting.result(page);
    // The meter is finished before the report is built, because the report contains the machine
    // object. Without a result it gets no program seconds to set the thread's time against.
    const nlohmann::ordered_json machine =
        meter.finish(result ? std::optional<double>(result->seconds) : std::nullopt, identity.name);
    const std::string text = single_run(identity, record, result, page, machine);
    // With exports but neither --json nor --result-file there is nothing to deliver, which counts
    // as delivered.
    bool delivered = !request.to.wanted() || deliver(request.to, text, identity.name);
    // The exports are written first and the earlier outcome joined after, so a report that could
    // not be delivered does not hold them back.
    delivered = measures::write_exports(request.measures, text, deliver_export, identity.name) && delivered;
    // A failed delivery replaces the run's own status, even one that was not 0.
    return delivered ? record.status : 1;
}

}  // namespace

std::string usage_text(const program_identity& identity) {
    // Nothing is read into this request; it is here because the extension's callbacks need one to
    // refer to.
    report_request ignored;
    const command_line_extension extension = extension_for(ignored);
    return screen_runtime::usage_text(identity, &extension);
}

int run_program(int argc, char** argv, program_function program) {
    return run_program(argc, argv, program, identity_from(argc, argv), program_reporting{});
}

int run_program(int argc, char** argv, program_function program, const program_identity& identity,
                const program_reporting& reporting) {
#ifdef _WIN32
    detail::use_utf8_arguments(argc, argv);
#endif
    detail::prepare_process();  // before anything opens a file
    // Then at once, so that a close during start-up is a close, not a kill.
    detail::install_close_signals();
    // Declared before the extension, which refers to it, and filled by read_command_line() below.
    // Its fields mean nothing until that call is done.
    report_request request;
    const command_line_extension extension = extension_for(request);
    const command_line line = read_command_line(argc, argv, &extension);
    // A command line that is answered without a run ends here, before the options are checked
    // against each other.
    if (const std::optional<int> answered = answer_without_running(line, identity, &extension))
        return *answered;
    // Checked once everything is read, so the options may come in any order.
    if (const std::string wrong = measures::check_options(request.measures, request.runs); !wrong.empty())
        return command_line_error(identity, wrong);
    // compare_new is used without a test because check_options() has refused a comparison without
    // it. It has also refused --runs and exports beside --compare, so none is dropped silently by
    // returning here.
    if (request.measures.compare_old)
        return comparison::compare_files(
            {*request.measures.compare_old, *request.measures.compare_new, request.measures.fail_if_slower},
            identity.name);
    if (request.runs > 0) {
        if (line.launch.window_option && !line.launch.front_named)  // the runs are headless then
            return command_line_error(identity, std::string("option '") + line.launch.window_option +
                                                    "' needs '--window' with '--runs'");
        // The series gets its own copy of the settings and returns its own status; the single-run
        // path below, with its meter, is not entered.
        repeat_request series;
        series.runs = request.runs;
        series.chosen = line.launch.front;
        series.to = request.to;
        series.window = {line.launch.scale, line.launch.fullscreen};
        series.shows_result = reporting.result != nullptr;
        series.measures = request.measures;
        return run_repeatedly(series, identity);
    }
    // A copy, so that the settings added here leave the parsed line as it was.
    launch_options options = line.launch;
    // The page gives way when the JSON goes to standard output, so that a reader finds one object
    // there and nothing else.
    options.page_on_stdout = !request.to.on_standard_output();
    options.progress = reporting.progress;
    // Tries the report and export paths ahead of the run, so that a bad one is found before the
    // time is spent and not after. It stops at the first unusable path. The lambda refers to
    // locals of this function, which live until launch() has returned.
    options.before_run = [&] {
        for (const auto& path : {request.to.result_file, request.measures.export_csv, request.measures.export_markdown})
            if (path && !result_file_usable(*path, identity.name))
                return false;
        return true;
    };
    const bool reported = request.to.wanted() || request.measures.exports();
    // Only a run that reports is measured: the clock rate beside it takes
    // about 30 ms before and after.
    measures::run_meter meter(reported);
    // The program is wrapped for timing only when a report will use the figures; otherwise it is
    // passed on as it is.
    const run_record record = launch(options, reported ? meter.timed(program) : program, identity);
    // Without a run there is no final page to report on, so launch()'s status is returned alone.
    if (!reported || !record.ran)
        return record.status;
    return report_run(request, identity, record, reporting, meter);
}

}  // namespace screen_runtime::reports
