// mossim: the desktop simulator of the MOSS device. Parses the common options, picks the
// subcommand and runs it. Subcommands live in *Command.cpp, one per file.
#include "cli/Command.h"

#include "MossVersion.h" // made by the build: the version text

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

namespace moss::cli {

// A function-local static, built on the first call, so every caller sees the same table whatever
// order static objects were made in.
CommandTable &CommandTable::global() {
    static CommandTable table;
    return table;
}

// A command whose name is already present replaces the earlier one. The result is always true.
bool CommandTable::add(Command command) {
    std::string name = command.name;
    commands_[name] = std::move(command);
    return true;
}

// Null when no command has this name.
const Command *CommandTable::find(const std::string &name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

// Prints "mossim: <message>" on stderr and hands back `code`, so callers can write return
// fail(...).
int fail(int code, const std::string &message) {
    std::fprintf(stderr, "mossim: %s\n", message.c_str());
    return code;
}

namespace {

// `value` is both the placeholder printed in help and the mark that the option takes a value:
// non-null means it does.
struct CommonOption {
    const char *name;
    const char *value; // null for flags
    const char *help;
};

// Help prints these in this order, and findCommon looks names up here; applyCommon has a branch
// for each.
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
    {"--help", nullptr, "show the help of mossim, or of the command (also -h, mossim help <command>)"},
};

// The edit distance of two words (insertions, deletions, substitutions and swaps of neighbours, as
// typing goes wrong), for suggestions.
size_t distance(const std::string &a, const std::string &b) {
    // d[i][j] is the distance between the first i characters of `a` and the first j of `b`.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    // Turning a prefix into the empty word takes one deletion per character.
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            // A deletion, an insertion, or a substitution that is free when the characters are
            // equal.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two neighbours swapped cost one edit. Tracing "rnu" against "run": 'r' matches, so
            // d[1][1] is 0, and the swapped "nu" and "un" give d[3][3] = 0 + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// " (did you mean 'x'?)" for the nearest of `known` within two edits of `word`, else "".
std::string suggestion(const std::string &word, const std::vector<std::string> &known) {
    std::string best;
    // Starting at 3 admits only words within two edits. The strict < keeps the first of equally
    // near words.
    size_t bestDistance = 3;
    for (const std::string &k : known) {
        const size_t d = distance(word, k);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    // With no word near enough, `best` stays empty and no hint is added.
    return best.empty() ? std::string() : " (did you mean '" + best + "'?)";
}

void printOption(const std::string &name, const std::string &value, const std::string &help) {
    // For example "--device DIR", padded to 30 columns before the help text.
    const std::string head = name + (value.empty() ? "" : " " + value);
    std::printf("  %-30s %s\n", head.c_str(), help.c_str());
}

void printCommonOptions() {
    std::printf("\noptions of every command:\n");
    // A null value marks a flag and becomes "", so printOption shows no placeholder.
    for (const CommonOption &o : kCommon) printOption(o.name, o.value ? o.value : "", o.help);
    std::printf("\nOptions may come before or after the command; \"--\" ends them (what follows is the command's).\n"
                "exit status: 0 success, 1 the run failed, 2 usage or platform error\n");
}

void printHelp() {
    std::printf("usage: mossim <command> [options] [arguments]\n       mossim help <command>\n\ncommands:\n");
    for (const auto &[name, cmd] : CommandTable::global().commands()) {
        const std::string head = name + (cmd.synopsis.empty() ? "" : " " + cmd.synopsis);
        // A synopsis too long for the column gets a line of its own, the summary under it.
        if (head.size() > 36)
            std::printf("  %s\n  %-36s %s\n", head.c_str(), "", cmd.summary.c_str());
        else
            std::printf("  %-36s %s\n", head.c_str(), cmd.summary.c_str());
    }
    printCommonOptions();
}

void printCommandHelp(const Command &cmd) {
    // The temporary made by " " + synopsis lives until the end of the whole call, so its c_str()
    // stays valid while printf runs.
    std::printf("usage: mossim %s%s [options]\n\n%s\n", cmd.name.c_str(),
                cmd.synopsis.empty() ? "" : (" " + cmd.synopsis).c_str(), cmd.summary.c_str());
    if (!cmd.options.empty()) {
        std::printf("\noptions of %s:\n", cmd.name.c_str());
        // Options without a value are printed without a placeholder.
        for (const CommandOption &o : cmd.options) printOption(o.name, o.takesValue ? o.valueName : "", o.help);
    }
    printCommonOptions();
}

// Accepts only unsigned decimal digits that fill the whole text. "", "12x", "-1", "+5" and values
// beyond 64 bits give nullopt.
std::optional<uint64_t> parseCount(const std::string &text) {
    uint64_t value = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (text.empty() || r.ec != std::errc{} || r.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Applies a common option; false with `error` set when its value is bad.
bool applyCommon(const std::string &name, const std::string &value, CommonOptions &o, std::string &error) {
    // Flags arrive with an empty value; names are already known to be in kCommon.
    if (name == "--device") {
        o.device = value;
    } else if (name == "--realtime") {
        o.realtime = true;
    } else if (name == "--screenshot") {
        o.screenshot = value;
    } else if (name == "--fail-alloc" || name == "--fail-alloc-from" || name == "--timeout") {
        auto n = parseCount(value);
        // Zero is refused for the allocation counters, which count from 1, but allowed for
        // --timeout. "--fail-alloc 0" gives "--fail-alloc needs a positive number".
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
        // The seed must fit 32 bits: 4294967295 is accepted, 4294967296 refused.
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

// Exact match only, so "--device=x" must first go through optionName.
const CommonOption *findCommon(const std::string &name) {
    for (const CommonOption &o : kCommon)
        if (name == o.name) return &o;
    return nullptr;
}

const CommandOption *findOption(const Command *command, const std::string &name) {
    if (!command) return nullptr;
    for (const CommandOption &o : command->options)
        if (name == o.name) return &o;
    return nullptr;
}

// Whether an option of some command takes a value: before the command is known, its value must be
// passed over to find the command word.
bool anyCommandTakesValue(const std::string &name) {
    for (const auto &[n, cmd] : CommandTable::global().commands())
        if (const CommandOption *o = findOption(&cmd, name); o && o->takesValue) return true;
    return false;
}

// "--device=/x" gives "--device"; without '=' the whole argument is the name.
std::string optionName(const std::string &arg) {
    const size_t eq = arg.find('=');
    return eq == std::string::npos ? arg : arg.substr(0, eq);
}

// The command word: the first argument that is neither an option nor an option's value.
const Command *findCommand(const std::vector<std::string> &args, std::string &word, bool &help) {
    // Any -h or --help before "--" asks for help, even one after the command word.
    for (const std::string &a : args) {
        if (a == "--") break;
        if (a == "-h" || a == "--help") help = true;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--") {
            // When "--" comes before any command word, the argument right after it is taken as the
            // command.
            if (i + 1 < args.size()) word = args[i + 1];
            break;
        }
        if (a == "-h") continue;
        // Only arguments starting with "--" and longer than two characters are options; anything
        // else except -h, single-dash words included, becomes the word.
        if (a.size() > 2 && a.rfind("--", 0) == 0) {
            const std::string name = optionName(a);
            const CommonOption *common = findCommon(name);
            const bool value = common ? common->value != nullptr : anyCommandTakesValue(name);
            // A value written as a separate argument is passed over: in "--device /x list", "/x"
            // is skipped and "list" is the command.
            if (value && name == a) ++i;
            continue;
        }
        word = a;
        break;
    }
    return word.empty() ? nullptr : CommandTable::global().find(word);
}

int run(int argc, char **argv) {
    // argv[0], the program name, is dropped.
    std::vector<std::string> args(argv + 1, argv + argc);
    // The version is printed only when it is the sole argument.
    if (args.size() == 1 && (args[0] == "--version" || args[0] == "-V")) {
        std::printf("mossim %s\n", MOSS_VERSION);
        return kExitOk;
    }
    std::string word;
    bool help = false;
    const Command *command = findCommand(args, word, help);
    std::vector<std::string> names;
    for (const auto &[name, cmd] : CommandTable::global().commands()) names.push_back(name);
    // "help" is offered in suggestions though it is not a registered command.
    names.push_back("help");
    if (word == "help") {
        // mossim help [command]
        const auto it = std::find(args.begin(), args.end(), "help");
        // "mossim help" alone prints the general help; otherwise the next argument names the
        // command to describe.
        if (it + 1 == args.end()) {
            printHelp();
            return kExitOk;
        }
        const Command *about = CommandTable::global().find(*(it + 1));
        if (!about) return fail(kExitUsage, "unknown command '" + *(it + 1) + "'" + suggestion(*(it + 1), names));
        printCommandHelp(*about);
        return kExitOk;
    }
    // A help flag wins over an unknown command word: the general help is shown and the status is
    // 0.
    if (help) {
        if (command)
            printCommandHelp(*command);
        else
            printHelp();
        return kExitOk;
    }
    if (!word.empty() && !command)
        return fail(kExitUsage, "unknown command '" + word + "'" + suggestion(word, names) + " (see mossim --help)");
    // No command word at all prints the usage and exits 2, as for "mossim" with no arguments.
    if (!command) {
        printHelp();
        return kExitUsage;
    }

    Invocation inv;
    // commandSeen makes only the first argument equal to the command word count as the command;
    // any later copy becomes positional.
    bool optionsEnded = false, commandSeen = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Only the first "--" ends the options; a later one is passed on as positional.
        if (a == "--" && !optionsEnded) {
            // Everything after it is the command's own (an ELK argument string may hold "--x").
            optionsEnded = true;
            continue;
        }
        // Arguments shorter than three characters, such as "-h" after "--", are never options.
        if (optionsEnded || a.size() < 3 || a.rfind("--", 0) != 0) {
            if (!commandSeen && a == word) {
                commandSeen = true;
            } else {
                inv.positional.push_back(a);
            }
            continue;
        }
        // --name=value or --name value
        const std::string name = optionName(a);
        // "--x=" still counts as an inline value, an empty one.
        const bool inlineValue = name != a;
        std::string value = inlineValue ? a.substr(name.size() + 1) : std::string();
        const CommonOption *common = findCommon(name);
        const CommandOption *extra = findOption(command, name);
        // Both sets of names go into the suggestion, so a misspelled common or command option can
        // be matched.
        if (!common && !extra) {
            std::vector<std::string> known;
            for (const CommonOption &o : kCommon) known.push_back(o.name);
            for (const CommandOption &o : command->options) known.push_back(o.name);
            return fail(kExitUsage, "unknown option " + name + " of mossim " + command->name + suggestion(name, known) +
                                        " (see mossim " + command->name + " --help)");
        }
        // A common option takes precedence over a command option of the same name.
        const bool needsValue = common ? common->value != nullptr : extra->takesValue;
        if (needsValue && !inlineValue) {
            if (i + 1 >= args.size()) return fail(kExitUsage, name + " needs a value");
            // The next argument is taken whatever it looks like: "--device --trace" sets the
            // device to "--trace".
            value = args[++i];
        } else if (!needsValue && inlineValue) {
            // A flag written with '=' is refused, e.g. "--trace=1".
            return fail(kExitUsage, name + " takes no value");
        }
        if (common) {
            std::string error;
            if (!applyCommon(name, value, inv.common, error)) return fail(kExitUsage, error);
        } else {
            // Command options are kept as text under their name; flags store "", and a repeated
            // option keeps its last value.
            inv.options[name] = value;
        }
    }
    // Checked after all arguments are read, so the two options clash in either order.
    if (inv.common.failAlloc && inv.common.failAllocFrom)
        return fail(kExitUsage, "--fail-alloc and --fail-alloc-from exclude each other");
    return command->run(inv);
}

} // namespace

} // namespace moss::cli

// The status that run returns is the process exit status.
int main(int argc, char **argv) { return moss::cli::run(argc, argv); }
