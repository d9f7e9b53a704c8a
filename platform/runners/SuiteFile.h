// How `mossim test` runs a deliverable: its suite file, "<module>.suite" in the module's folder on
// the device (see platform/doc/suite-file-format.md). A module without one is no test deliverable.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace moss::runners {

// A recorded input script (mossim --record) that answers the suite's interactive cases, and the
// runner command line it was recorded with: one more run of the deliverable, with the script played.
struct SuiteReplay {
    std::string script;               // a file of the module's folder
    bool alone = false;               // on a device that holds only the module, as it was recorded
    std::vector<std::string> command; // mossim subcommand and arguments, {module} filled in
};

struct SuiteFile {
    std::string module;               // the module's name (its folder's)
    std::vector<std::string> command; // mossim subcommand and arguments, {module} filled in
    bool junit = false;               // the runner writes a JUnit report (--junit FILE)
    bool results = false;             // the runner copies its result logs (--results DIR)
    bool shots = false;               // the runner takes the screen at each verdict (--shots DIR)
    std::string stdinFile;            // a file of the module's folder fed to standard input
    bool sweep = false;               // the allocation-failure sweep runs this command
    // Cases that fail by design: "<module>/<case>" and the text their failure must carry.
    std::map<std::string, std::string> knownFailures;
    std::vector<SuiteReplay> replays; // in the order the file names them
};

// Parses a suite file; nullopt with `error` ("<file>:<line>: ...") when it is malformed.
std::optional<SuiteFile> parseSuiteFile(const std::string &module, const std::string &text, std::string &error);

// Every module of the device that has a suite file, in the order of their names. Malformed files
// are reported in `errors` and left out.
std::vector<SuiteFile> findSuites(const std::filesystem::path &device, std::vector<std::string> &errors);

} // namespace moss::runners
