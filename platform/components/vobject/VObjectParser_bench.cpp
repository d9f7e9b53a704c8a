// What reading and writing documents costs (run build/bin/vobject_bench by hand):
// - a calendar of many events, read whole and in small pieces, and written back;
// - every real-world calendar of the shared test data (../shared/testdata/vobject/realworld, or
//   the folder MOSS_VOBJECT_CORPUS names) read, written back and read again, by this parser and
//   by the distribution's libical on the same bytes; the run ends with the ratio of the two.
#include "DocumentParser.h"
#include "Writer.h"

#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Builds one VCALENDAR with the given number of VEVENTs. Each event has a DESCRIPTION folded with
// two blanks, escaped commas and semicolons, a quoted parameter holding a comma, and a rule, so
// every read goes through unfolding, unescaping and parameter quoting.
std::string calendar(int events) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//moss//bench//EN\r\n";
    for (int i = 0; i < events; ++i) {
        text += "BEGIN:VEVENT\r\nUID:event-" + std::to_string(i) +
                "@moss.test\r\nDTSTAMP:20240110T080000Z\r\nDTSTART:20240115T090000Z\r\nDURATION:PT1H\r\n"
                "SUMMARY:Meeting number " +
                std::to_string(i) +
                "\r\nDESCRIPTION:A description long enough to be folded once it is written back by the\r\n"
                "  writer\\, with escapes\\; and more text.\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10\r\n"
                "ATTENDEE;CN=\"Someone, Else\";ROLE=REQ-PARTICIPANT:mailto:someone@example.org\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

void ReadWhole(benchmark::State &state) {
    // The document is built before the loop so that only reading is timed; with Arg(1000) it holds
    // a thousand events.
    const std::string text = calendar(static_cast<int>(state.range(0)));
    moss::vobject::DocumentParser parser;
    for (auto _ : state) {
        // One parser is reused, and reset clears the previous iteration's document so every
        // iteration reads the same text from its start.
        parser.reset();
        parser.feed(text);
        // DoNotOptimize keeps the result of finish, and so the work that produced it, from being
        // dropped by the compiler.
        benchmark::DoNotOptimize(parser.finish());
    }
    // Bytes per iteration times iterations lets the report show throughput beside the time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void ReadInPieces(benchmark::State &state) {
    const std::string text = calendar(static_cast<int>(state.range(0)));
    moss::vobject::DocumentParser parser;
    for (auto _ : state) {
        parser.reset();
        // Feeds 16 bytes at a time, so lines, folds and escapes are split at arbitrary points;
        // substr shortens the last piece to what remains.
        for (size_t at = 0; at < text.size(); at += 16) parser.feed(std::string_view(text).substr(at, 16));
        benchmark::DoNotOptimize(parser.finish());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void WriteBack(benchmark::State &state) {
    const std::string text = calendar(static_cast<int>(state.range(0)));
    moss::vobject::DocumentParser parser;
    // Parsed once outside the loop, so only writeObject is timed; the byte count is that of the
    // text read, not of the text written.
    parser.feed(text);
    parser.finish();
    // front() is the single VCALENDAR that calendar() produces.
    for (auto _ : state) benchmark::DoNotOptimize(moss::vobject::writeObject(*parser.objects().front()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(ReadWhole)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadInPieces)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteBack)->Arg(1000)->Unit(benchmark::kMillisecond);

// ---- The real-world calendars, against libical ----------------------------------------------------

std::filesystem::path corpusFolder() {
    // A folder named in the environment wins over the shared test data, so another set of
    // calendars can be measured without rebuilding.
    if (const char *named = std::getenv("MOSS_VOBJECT_CORPUS")) return named;
    return std::filesystem::path(MOSS_SHARED_TESTDATA) / "vobject" / "realworld";
}

// The calendars of the folder, read once before anything is timed.
const std::vector<std::string> &corpus() {
    // The static local is filled on the first call, before any timing loop uses it, and every
    // later call returns the same texts.
    static const std::vector<std::string> files = [] {
        std::vector<std::filesystem::path> paths;
        std::error_code ec;
        // The error_code overload makes a missing or unreadable folder give no calendars instead
        // of throwing; only .ics files are taken.
        for (const auto &e : std::filesystem::directory_iterator(corpusFolder(), ec)) {
            if (e.path().extension() == ".ics") paths.push_back(e.path());
        }
        // Sorted so that both real-world benchmarks and every run see the calendars in the same
        // order.
        std::sort(paths.begin(), paths.end());
        std::vector<std::string> texts;
        for (const auto &p : paths) {
            // Read in binary so CR LF line ends reach both parsers unchanged.
            std::ifstream in(p, std::ios::binary);
            texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return texts;
    }();
    return files;
}

// Total size of the corpus, used as the bytes per iteration by both real-world benchmarks so their
// throughputs compare.
size_t corpusBytes() {
    size_t n = 0;
    for (const std::string &t : corpus()) n += t.size();
    return n;
}

// Read, write each object back, read each written text again: what elkvobjecttests asks of the
// parser for every calendar.
void RealWorldCalendarsMoss(benchmark::State &state) {
    // With no calendars the run is marked skipped with an error; RatioReporter then records no
    // time for it and prints no ratio.
    if (corpus().empty()) {
        state.SkipWithError(("no calendars in " + corpusFolder().string()).c_str());
        return;
    }
    // A second parser reads each written text, so first is not reset while its objects are still
    // being walked.
    moss::vobject::DocumentParser first, again;
    for (auto _ : state) {
        for (const std::string &text : corpus()) {
            first.reset();
            first.feed(text);
            first.finish();
            for (const auto &object : first.objects()) {
                const std::string written = moss::vobject::writeObject(*object);
                again.reset();
                again.feed(written);
                benchmark::DoNotOptimize(again.finish());
            }
        }
    }
    // Counts each input byte once per iteration, although every object is also written and read a
    // second time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpusBytes()));
    state.counters["files"] = static_cast<double>(corpus().size());
}

// The same with libical: parse, write the component back, parse that again.
void RealWorldCalendarsLibical(benchmark::State &state) {
    if (corpus().empty()) {
        state.SkipWithError(("no calendars in " + corpusFolder().string()).c_str());
        return;
    }
    // Makes libical report errors instead of aborting, since real-world calendars need not parse
    // cleanly.
    icalerror_set_errors_are_fatal(0);
    for (auto _ : state) {
        for (const std::string &text : corpus()) {
            // A calendar libical cannot parse is skipped and costs almost nothing, while
            // corpusBytes still counts it.
            icalcomponent *component = icalparser_parse_string(text.c_str());
            if (!component) continue;
            // The _r variant hands the caller a buffer it must free with icalmemory_free_buffer.
            char *written = icalcomponent_as_ical_string_r(component);
            // The first component is freed before the written text is parsed again, as only that
            // text is needed from here on.
            icalcomponent_free(component);
            if (!written) continue;
            icalcomponent *again = icalparser_parse_string(written);
            icalmemory_free_buffer(written);
            benchmark::DoNotOptimize(again);
            if (again) icalcomponent_free(again);
        }
        // Clears the error state the parses left so it does not carry into the next iteration.
        icalerror_clear_errno();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpusBytes()));
    state.counters["files"] = static_cast<double>(corpus().size());
}

// Neither takes an argument, so their reported names are exactly the keys RatioReporter looks up.
BENCHMARK(RealWorldCalendarsMoss)->Unit(benchmark::kMillisecond);
BENCHMARK(RealWorldCalendarsLibical)->Unit(benchmark::kMillisecond);

// The console report, and the ratio of the two real-world runs once both have been reported.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Stores the adjusted real time of each plain iteration run without error, by benchmark name,
    // before printing; aggregate rows such as means are not stored.
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto moss = seconds_.find("RealWorldCalendarsMoss"), libical = seconds_.find("RealWorldCalendarsLibical");
        // Prints nothing when either benchmark was filtered out or skipped, or when this parser's
        // time is not positive, which would make the division meaningless. Example: 40 ms and 100
        // ms give a factor of 2.50.
        if (moss == seconds_.end() || libical == seconds_.end() || moss->second <= 0) return;
        std::printf("real-world calendars, read + write + read: this parser %.3f ms, libical %.3f ms; "
                    "libical takes %.2f times as long\n",
                    moss->second, libical->second, libical->second / moss->second);
    }

private:
    std::map<std::string, double> seconds_; // per benchmark, in its unit (ms)
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Arguments the library did not consume end the run with status 1 instead of being ignored.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    // The custom reporter takes the place of the default console one, so the ratio line follows
    // the usual table.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
