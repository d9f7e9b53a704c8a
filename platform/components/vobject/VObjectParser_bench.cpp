// What reading and writing documents costs: a calendar of many events, read whole and in small
// pieces, and written back (run build/bin/vobject_bench by hand).
#include "DocumentParser.h"
#include "Writer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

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
    const std::string text = calendar(static_cast<int>(state.range(0)));
    moss::vobject::DocumentParser parser;
    for (auto _ : state) {
        parser.reset();
        parser.feed(text);
        benchmark::DoNotOptimize(parser.finish());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void ReadInPieces(benchmark::State &state) {
    const std::string text = calendar(static_cast<int>(state.range(0)));
    moss::vobject::DocumentParser parser;
    for (auto _ : state) {
        parser.reset();
        for (size_t at = 0; at < text.size(); at += 16) parser.feed(std::string_view(text).substr(at, 16));
        benchmark::DoNotOptimize(parser.finish());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void WriteBack(benchmark::State &state) {
    const std::string text = calendar(static_cast<int>(state.range(0)));
    moss::vobject::DocumentParser parser;
    parser.feed(text);
    parser.finish();
    for (auto _ : state) benchmark::DoNotOptimize(moss::vobject::writeObject(*parser.objects().front()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(ReadWhole)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadInPieces)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteBack)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
