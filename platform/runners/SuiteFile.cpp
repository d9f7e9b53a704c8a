/*
 * Reads suite files. parseSuiteFile walks the text one line at a time, each line a keyword
 * followed by its words, and fills a SuiteFile. It stops at the first malformed line with an error
 * naming the file and line. findSuites applies it to each device folder's suite file and collects
 * the errors apart from the parsed suites.
 */
#include "runners/SuiteFile.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace moss::runners {

namespace fs = std::filesystem;

std::optional<SuiteFile> parseSuiteFile(const std::string &module, const std::string &text, std::string &error) {
    SuiteFile suite;
    suite.module = module;
    std::istringstream in(text);
    std::string line;
    // Lines are numbered from 1 so that errors point at the file's own lines. A '#' anywhere
    // starts a comment, even inside a word, and a line left blank is skipped.
    for (int number = 1; std::getline(in, line); ++number) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword)) continue;
        // The lambda returns std::nullopt, so each check can end the whole parse with `return
        // bad(...)`; the nullopt converts to the function's optional.
        auto bad = [&](const std::string &why) {
            error = module + ".suite:" + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        auto readCommand = [&](std::vector<std::string> &command) {
            for (std::string word; words >> word;) {
                // Every "{module}" in the word is replaced, 8 characters each time: with module
                // "Platform", "{module}.log" becomes "Platform.log".
                for (size_t at; (at = word.find("{module}")) != std::string::npos;) word.replace(at, 8, module);
                command.push_back(word);
            }
        };
        auto isFolderFile = [](const std::string &name) {
            // A folder file is a bare name: not empty, with no "/" and no "..".
            return !name.empty() && name.find("..") == std::string::npos && name.find('/') == std::string::npos;
        };
        if (keyword == "command") {
            // A second command line is refused rather than overwriting the first.
            if (!suite.command.empty()) return bad("a second command line");
            readCommand(suite.command);
            if (suite.command.empty()) return bad("command needs a mossim subcommand");
        } else if (keyword == "junit") {
            suite.junit = true;
        } else if (keyword == "results") {
            suite.results = true;
        } else if (keyword == "shots") {
            suite.shots = true;
        } else if (keyword == "known-failure") {
            std::string key, text;
            // The key must hold a "/" but is not checked against the module. The text is the rest
            // of the line after leading spaces; it may hold spaces or be empty. A repeated key
            // keeps the last text.
            if (!(words >> key) || key.find('/') == std::string::npos)
                return bad("known-failure needs <module>/<case> and its text");
            std::getline(words >> std::ws, text);
            suite.knownFailures[key] = text;
        } else if (keyword == "sweep") {
            suite.sweep = true;
        } else if (keyword == "stdin") {
            if (!(words >> suite.stdinFile) || !isFolderFile(suite.stdinFile))
                return bad("stdin needs a file name of the module's folder");
        } else if (keyword == "replay") {
            SuiteReplay replay;
            if (!(words >> replay.script) || !isFolderFile(replay.script))
                return bad(
                    "replay needs a recorded script of the module's folder and the command it was recorded with");
            readCommand(replay.command);
            // "alone" counts only as the first word after the script: "replay menu.rec alone ut
            // {module}" gives alone true and the command {"ut", module name}.
            if (!replay.command.empty() && replay.command.front() == "alone") {
                replay.alone = true;
                replay.command.erase(replay.command.begin());
            }
            if (replay.command.empty()) return bad("replay needs the command " + replay.script + " was recorded with");
            // Each script may be replayed only once per file, so two replays never play the same
            // recording.
            if (std::any_of(suite.replays.begin(), suite.replays.end(),
                            [&](const SuiteReplay &r) { return r.script == replay.script; }))
                return bad("a second replay of " + replay.script);
            suite.replays.push_back(std::move(replay));
        } else {
            // Any other keyword fails the whole file, not just that line.
            return bad("unknown keyword \"" + keyword + "\"");
        }
    }
    // The command is the only required line; every other keyword may be absent.
    if (suite.command.empty()) {
        error = module + ".suite: no command line";
        return std::nullopt;
    }
    return suite;
}

std::vector<SuiteFile> findSuites(const fs::path &device, std::vector<std::string> &errors) {
    std::vector<SuiteFile> suites;
    std::error_code ec;
    // With the error_code overload, a device folder that cannot be opened yields no suites and no
    // error.
    for (const auto &entry : fs::directory_iterator(device, ec)) {
        if (!entry.is_directory(ec)) continue;
        const std::string module = entry.path().filename().string();
        // The suite file is named after its folder, so "Platform/Platform.suite" belongs to module
        // "Platform".
        const fs::path file = entry.path() / (module + ".suite");
        if (!fs::is_regular_file(file, ec)) continue;
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (auto suite = parseSuiteFile(module, text.str(), error)) {
            suites.push_back(std::move(*suite));
        } else {
            errors.push_back(error);
        }
    }
    // Directory order is unspecified, so suites are sorted by module name to give a fixed order.
    std::sort(suites.begin(), suites.end(), [](const SuiteFile &a, const SuiteFile &b) { return a.module < b.module; });
    return suites;
}

} // namespace moss::runners
