// mossim: the desktop simulator of the MOSS device. Parses the common options, picks the
// subcommand and runs it. Subcommands live in *Command.cpp, one per file.
#include "Command.h"

#include <charconv>
#include <cstdio>
#include <optional>

namespace moss::cli {

CommandTable &CommandTable::global() {
    static CommandTable table;
    return table;
}

bool CommandTable::add(Command command) {
    std::string name = command.name;
    commands_[name] = std::move(command);
    return true;
}

const Command *CommandTable::find(const std::string &name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

int fail(int code, const std::string &message) {
    std::fprintf(stderr, "mossim: %s\n", message.c_str());
    return code;
}

namespace {

struct CommonOption {
    const char *name;
    const char *value; // null for flags
    const char *help;
};

const CommonOption kCommon[] = {
    {"--device", "DIR", "device directory (default: the staged build/device beside bin/)"},
    {"--realtime", nullptr, "follow the wall clock instead of virtual time"},
    {"--screenshot", "FILE", "write the screen as a PNG when the run ends"},
    {"--fail-alloc", "N", "fail the N-th allocation modules make"},
    {"--fail-alloc-from", "N", "fail every allocation from the N-th on"},
    {"--fs-full", nullptr, "make the device's file system full (writes are refused)"},
    {"--trace", nullptr, "echo module traces on stderr"},
    {"--timeout", "MS", "device time a run may take (default: 24 hours)"},
    {"--random-seed", "N", "seed of the device's random source (default 1; runs repeat with the same seed)"},
    {"--help", nullptr, "show this help"},
};

void printHelp() {
    std::printf("usage: mossim <command> [options] [arguments]\n\ncommands:\n");
    for (const auto &[name, cmd] : CommandTable::global().commands()) {
        std::string head = name + (cmd.synopsis.empty() ? "" : " " + cmd.synopsis);
        std::printf("  %-36s %s\n", head.c_str(), cmd.summary.c_str());
        for (const CommandOption &o : cmd.options) {
            std::string opt = o.name + (o.takesValue ? " " + o.valueName : "");
            std::printf("      %-32s %s\n", opt.c_str(), o.help.c_str());
        }
    }
    std::printf("\noptions:\n");
    for (const CommonOption &o : kCommon) {
        std::string opt = std::string(o.name) + (o.value ? std::string(" ") + o.value : "");
        std::printf("  %-36s %s\n", opt.c_str(), o.help);
    }
    std::printf("\nexit status: 0 success, 1 the run failed, 2 usage or platform error\n");
}

std::optional<uint64_t> parseCount(const std::string &text) {
    uint64_t value = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (text.empty() || r.ec != std::errc{} || r.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Applies a common option; false with `error` set when its value is bad.
bool applyCommon(const std::string &name, const std::string &value, CommonOptions &o, std::string &error) {
    if (name == "--device") {
        o.device = value;
    } else if (name == "--realtime") {
        o.realtime = true;
    } else if (name == "--screenshot") {
        o.screenshot = value;
    } else if (name == "--fail-alloc" || name == "--fail-alloc-from" || name == "--timeout") {
        auto n = parseCount(value);
        if (!n || (*n == 0 && name != "--timeout")) {
            error = name + " needs a positive number, not '" + value + "'";
            return false;
        }
        if (name == "--fail-alloc")
            o.failAlloc = n;
        else if (name == "--fail-alloc-from")
            o.failAllocFrom = n;
        else
            o.timeoutMs = *n;
    } else if (name == "--random-seed") {
        auto n = parseCount(value);
        if (!n || *n > UINT32_MAX) {
            error = "--random-seed needs a number from 0 to 4294967295, not '" + value + "'";
            return false;
        }
        o.randomSeed = static_cast<uint32_t>(*n);
    } else if (name == "--fs-full") {
        o.fsFull = true;
    } else if (name == "--trace") {
        o.trace = true;
    } else if (name == "--help") {
        o.help = true;
    }
    return true;
}

int run(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Invocation inv;
    const Command *command = nullptr;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--" && !optionsEnded) {
            // Everything after it is the command's own (an ELK argument string may hold "--x").
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || a.size() < 2 || a.rfind("--", 0) != 0) {
            if (!command && !optionsEnded) {
                command = CommandTable::global().find(a);
                if (!command) return fail(kExitUsage, "unknown command '" + a + "' (see mossim --help)");
            } else if (!command) {
                return fail(kExitUsage, "no command given (see mossim --help)");
            } else {
                inv.positional.push_back(a);
            }
            continue;
        }
        // --name=value or --name value
        std::string name = a, value;
        bool inlineValue = false;
        if (auto eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            inlineValue = true;
        }
        const CommonOption *common = nullptr;
        for (const CommonOption &o : kCommon)
            if (name == o.name) common = &o;
        const CommandOption *extra = nullptr;
        if (command)
            for (const CommandOption &o : command->options)
                if (name == o.name) extra = &o;
        if (!common && !extra) return fail(kExitUsage, "unknown option " + name + " (see mossim --help)");
        bool needsValue = common ? common->value != nullptr : extra->takesValue;
        if (needsValue && !inlineValue) {
            if (i + 1 >= args.size()) return fail(kExitUsage, name + " needs a value");
            value = args[++i];
        } else if (!needsValue && inlineValue) {
            return fail(kExitUsage, name + " takes no value");
        }
        if (common) {
            std::string error;
            if (!applyCommon(name, value, inv.common, error)) return fail(kExitUsage, error);
        } else {
            inv.options[name] = value;
        }
    }
    if (inv.common.help) {
        printHelp();
        return kExitOk;
    }
    if (!command) {
        printHelp();
        return kExitUsage;
    }
    if (inv.common.failAlloc && inv.common.failAllocFrom)
        return fail(kExitUsage, "--fail-alloc and --fail-alloc-from exclude each other");
    return command->run(inv);
}

} // namespace

} // namespace moss::cli

int main(int argc, char **argv) { return moss::cli::run(argc, argv); }
