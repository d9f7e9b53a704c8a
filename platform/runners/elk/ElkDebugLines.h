// ELK's debug file ("Shared/tvk/elk.dbg" in its folder) holds one line per status message. A run
// that went wrong says why there ("Invalid Param -x", "Load failed Platform (0x00000002)"):
// this table sorts the lines into those that fail a run, those that only explain, and the rest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace moss::runners {

enum class DebugLineKind { Routine, Problem, Note };

DebugLineKind classifyDebugLine(std::string_view line);

// The lines a run added: `after` minus the text it had before the run (ELK truncates the file at
// its start once it has grown past 1 KiB, so a file that shrank is read whole).
std::vector<std::string> linesAdded(const std::string &before, const std::string &after);

} // namespace moss::runners
