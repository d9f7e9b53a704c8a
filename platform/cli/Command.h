// Subcommands of mossim. Each lives in its own file (FooCommand.cpp) and registers itself:
//
//   static int runFoo(moss::cli::Invocation &inv) { ... return moss::cli::kExitOk; }
//   MOSS_REGISTER_COMMAND((moss::cli::Command{"foo", "<arg>", "does foo", {{"--bar", true, "FILE", "..."}}, runFoo}));
//
// The common options (--device, --realtime, --screenshot, --fail-alloc, ...) are parsed for every
// subcommand; a subcommand lists any further options it accepts.
#pragma once

#include "cli/CommonOptions.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace moss::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1; // the run itself failed (an applet declined to start, ran too long)
constexpr int kExitUsage = 2;  // usage or platform error, one line on stderr naming it

struct CommandOption {
    std::string name; // "--junit"
    bool takesValue = false;
    std::string valueName; // "FILE"
    std::string help;
};

struct Invocation {
    CommonOptions common;
    std::vector<std::string> positional;
    std::map<std::string, std::string> options; // further options given ("" for flags)
};

struct Command {
    std::string name;
    std::string synopsis; // after the name, e.g. "<class-id> [argument string]"
    std::string summary;
    std::vector<CommandOption> options;
    std::function<int(Invocation &)> run;
};

class CommandTable {
public:
    static CommandTable &global();
    bool add(Command command);
    const Command *find(const std::string &name) const;
    const std::map<std::string, Command> &commands() const { return commands_; }

private:
    std::map<std::string, Command> commands_;
};

// One line "mossim: <message>" on stderr; returns `code` for `return fail(...)`.
int fail(int code, const std::string &message);

} // namespace moss::cli

#ifndef MOSS_CONCAT
#define MOSS_CONCAT_INNER(a, b) a##b
#define MOSS_CONCAT(a, b) MOSS_CONCAT_INNER(a, b)
#endif
#define MOSS_REGISTER_COMMAND(command)                                                                                 \
    [[maybe_unused]] static const bool MOSS_CONCAT(mossCommandRegistered_, __LINE__) =                                 \
        ::moss::cli::CommandTable::global().add(command)
