/*
 * Sorts the lines ELK writes to its debug file. classifyDebugLine matches a line against a fixed
 * table of message starts, plus one ending form. linesAdded picks out the lines a run appended, so
 * that only those are classified.
 */
#include "runners/elk/ElkDebugLines.h"

#include <array>

namespace moss::runners {

namespace {

// One table entry: the text a line must start with, and the kind such a line gets.
struct KnownLine {
    std::string_view start;
    DebugLineKind kind;
};

// Status lines that mean the run did not go as asked. Texts as ELK writes them; matched at the
// start of the line except where ELK puts a module name first.
constexpr std::array kKnownLines = {
    KnownLine{"Invalid Param", DebugLineKind::Problem},
    KnownLine{"Load modules failed", DebugLineKind::Problem},
    KnownLine{"Load failed", DebugLineKind::Problem},
    KnownLine{"Log Init Failed", DebugLineKind::Problem},
    KnownLine{"Resume Failed", DebugLineKind::Problem},
    KnownLine{"No module found to run", DebugLineKind::Problem},
    KnownLine{"No modules found", DebugLineKind::Problem},
    KnownLine{"ELKLog load failed", DebugLineKind::Problem},
    KnownLine{"Could not save pref", DebugLineKind::Problem},
    KnownLine{"Memory Alloc Failed", DebugLineKind::Problem},
    KnownLine{"UI Menu alloc failed", DebugLineKind::Problem},
    KnownLine{"TestMenu alloc failed", DebugLineKind::Problem},
    KnownLine{"Error: failed LoadRes", DebugLineKind::Problem},
    KnownLine{"Failed to start ELK", DebugLineKind::Problem},
    KnownLine{"Missing ", DebugLineKind::Problem},
    KnownLine{"Resume record discarded", DebugLineKind::Note},
};

} // namespace

DebugLineKind classifyDebugLine(std::string_view line) {
    // This message comes after the module name, so it is matched at the end of the line rather
    // than the start; "Platform StartTest failed" is a problem.
    if (line.ends_with(" StartTest failed")) return DebugLineKind::Problem; // "<module> StartTest failed"
    // Entries are tried in table order and the first matching prefix decides. A message that
    // appears later in a line, as in "a test module's own line about Load failed", stays routine.
    for (const KnownLine &known : kKnownLines) {
        if (line.starts_with(known.start)) return known.kind;
    }
    return DebugLineKind::Routine;
}

std::vector<std::string> linesAdded(const std::string &before, const std::string &after) {
    std::string_view added = after;
    // The old text is removed only when `after` begins with all of `before`; otherwise, as when
    // the file shrank, `after` is taken whole.
    if (after.size() >= before.size() && after.compare(0, before.size(), before) == 0)
        added.remove_prefix(before.size());
    std::vector<std::string> lines;
    while (!added.empty()) {
        const size_t end = added.find('\n');
        std::string_view line = added.substr(0, end);
        // Blank lines are dropped, while a last line without a newline is kept, so "a\n\nb" gives
        // "a" and "b".
        if (!line.empty()) lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        added.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace moss::runners
