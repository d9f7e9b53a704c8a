/*
 * Tests classifyDebugLine on lines as ELK writes them. Tests linesAdded on a grown file, a
 * truncated one, blank and unterminated lines, and an unchanged file.
 */
#include "runners/elk/ElkDebugLines.h"

#include <gtest/gtest.h>

namespace moss::runners {
namespace {

TEST(ElkDebugLines, SortsWhatELKWrote) {
    struct Case {
        const char *line;
        DebugLineKind kind;
    } cases[] = {
        {"ELK START", DebugLineKind::Routine},
        {"Initializing Tests ...", DebugLineKind::Routine},
        {"Invalid Param -x", DebugLineKind::Problem},
        {"Load failed Platform (0x00000002)", DebugLineKind::Problem},
        {"Platform StartTest failed", DebugLineKind::Problem},
        {"Resume Failed 17164542", DebugLineKind::Problem},
        {"Missing fs:/~0x01010001/testconfig.mar", DebugLineKind::Problem},
        {"Resume record discarded", DebugLineKind::Note},
        {"a test module's own line about Load failed", DebugLineKind::Routine},
    };
    // The line is streamed into a failure message so that the mismatching entry is named.
    for (const Case &c : cases) EXPECT_EQ(classifyDebugLine(c.line), c.kind) << c.line;
}

TEST(ElkDebugLines, LinesAddedByARun) {
    struct Case {
        const char *before, *after;
        std::vector<std::string> added;
    } cases[] = {
        {"ELK START\n", "ELK START\nELK START\nInvalid Param -x\n", {"ELK START", "Invalid Param -x"}},
        // ELK truncated the grown file at its start: all of it is new.
        {"old line\nolder line\n", "ELK START\n", {"ELK START"}},
        {"", "a\n\nb", {"a", "b"}},
        {"same\n", "same\n", {}},
    };
    // The first case keeps the second "ELK START" because only the old prefix is removed, not
    // every equal line. The last case gives nothing because the file did not change.
    for (const Case &c : cases) EXPECT_EQ(linesAdded(c.before, c.after), c.added) << c.after;
}

} // namespace
} // namespace moss::runners
