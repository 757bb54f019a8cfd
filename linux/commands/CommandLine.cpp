/*
 * Reads the command line in two passes over the same argv: Pick runs getopt_long silently to
 * choose the command, and the command then calls Read or ReadWithoutSet to collect options,
 * operands and what follows "--". Both passes stop at the first "--" and reset getopt's state
 * first, so they can run one after the other. CommandLine keeps each option and its value in the
 * order given, and its getters search that list.
 */
#include "linux/commands/CommandLine.h"

#include "linux/commands/Ask.h"

#include <getopt.h>

#include <algorithm>
#include <iostream>

namespace commands {

namespace {

// Each long option returns its Option value from getopt_long, so Read's switch tests the enum
// directly; -h comes from the short option string "h".
const option LongOptions[] = {{"help", no_argument, nullptr, Help},
                              {"version", no_argument, nullptr, Version},
                              {"list", no_argument, nullptr, List},
                              {"all", no_argument, nullptr, All},
                              {"json", no_argument, nullptr, Json},
                              {"search", required_argument, nullptr, SearchDir},
                              {"wine", required_argument, nullptr, Wine},
                              {"allow-update", no_argument, nullptr, AllowUpdate},
                              {"set", required_argument, nullptr, Set},
                              {"game", required_argument, nullptr, Game},
                              {nullptr, 0, nullptr, 0}};

// Where the options end: at "--" (with --set, what follows is the command to run afterwards),
// else at the end.
int OptionsEnd(const Arguments& args) {
    // Index 0 is the program name; with argv {prog, --set, 3, --, run} this gives 3, so
    // getopt_long sees only the first three entries.
    for (int i = 1; i < args.argc; ++i)
        if (std::string(args.argv[i]) == "--") return i;
    return args.argc;
}

} // namespace

bool CommandLine::Has(Option option) const {
    return std::any_of(options.begin(), options.end(),
                       [&](const auto& given) { return given.first == option; });
}

std::string CommandLine::Value(Option option) const {
    const std::vector<std::string> values = Values(option);
    return values.empty() ? "" : values.back();
}

std::vector<std::string> CommandLine::Values(Option option) const {
    std::vector<std::string> values;
    for (const auto& [given, value] : options)
        if (given == option) values.push_back(value);
    return values;
}

std::string CommandLine::EmptyValue() const {
    // Unlike the other checks, this one looks at every value given, so --search=a --search= is
    // reported.
    const auto Empty = [&](Option option) {
        const std::vector<std::string> values = Values(option);
        return std::count(values.begin(), values.end(), "") > 0;
    };
    // Checked in this order and only the first is said; --set, --game and --wine look only at
    // their last value.
    const std::pair<bool, const char*> empties[] = {
        {Has(Set) && Value(Set).empty(), "--set= names no speed"},
        {Has(Game) && Value(Game).empty(), "--game= names no game"},
        {!operands.empty() && operands[0].empty(), "the N or PREFIX given is empty"},
        {Empty(SearchDir), "--search= names no folder"},
        {Has(Wine) && Value(Wine).empty(), "--wine= names no program"}};
    for (const auto& [empty, what] : empties)
        if (empty) return std::string(what) + " (is a variable unset?)";
    return "";
}

Command Pick(const Arguments& args) {
    Command command = Command::Start;
    // Unknown options are left for Read to say, with opterr back on; optind 0 makes glibc
    // reinitialize getopt, including its scan of argv.
    const int saved = opterr;
    opterr = 0;
    optind = 0;
    // --set chooses Set wherever it stands, and a --list before or after it cannot change that.
    for (int opt;
         (opt = getopt_long(OptionsEnd(args), args.argv, "h", LongOptions, nullptr)) != -1;)
        if (opt == Set)
            command = Command::Set;
        else if (opt == List && command != Command::Set)
            command = Command::List;
    opterr = saved;
    optind = 0;
    return command;
}

std::optional<int> Read(const Arguments& args, CommandLine& line) {
    const int end = OptionsEnd(args);
    optind = 0;
    for (int opt; (opt = getopt_long(end, args.argv, "h", LongOptions, nullptr)) != -1;) {
        switch (opt) {
        // Returns at once: options after --help or --version are not read or checked.
        case Help: std::cout << args.help; return Done;
        case Version: std::cout << args.version; return Done;
        case List:
        case All:
        case Json:
        case SearchDir:
        case Wine:
        case AllowUpdate:
        case Set:
        case Game: line.options.emplace_back(static_cast<Option>(opt), optarg ? optarg : ""); break;
        // Also reached for a missing required argument; getopt_long has already printed what was
        // wrong.
        default: std::cerr << "Try 'quorvel-wine --help'.\n"; return Usage;
        }
    }
    // getopt_long moves the operands behind the options within the first end entries, so they lie
    // from optind to end.
    line.operands.assign(args.argv + optind, args.argv + end);
    // Without "--", end is argc and min keeps the start at argc, leaving after empty.
    line.after.assign(args.argv + std::min(end + 1, args.argc), args.argv + args.argc);
    return std::nullopt;
}

int Misused(const std::string& why) {
    ask::Say(why);
    return Usage;
}

std::optional<int> MoreThanOnePrefix(const CommandLine& line) {
    if (line.operands.size() <= 1) return std::nullopt;
    return Misused("one prefix at a time (N or PREFIX); see quorvel-wine --help");
}

std::optional<int> ReadWithoutSet(const Arguments& args, CommandLine& line) {
    if (const std::optional<int> status = Read(args, line)) return status;
    // So "quorvel-wine -- 3" names prefix 3, and "2 -- 3" names two prefixes and is refused below.
    line.operands.insert(line.operands.end(), line.after.begin(), line.after.end());
    if (const std::optional<int> status = MoreThanOnePrefix(line)) return status;
    if (const std::string empty = line.EmptyValue(); !empty.empty())
        return Misused(empty + "; see quorvel-wine --help");
    if (line.Has(Game)) return Misused("--game goes with --set");
    return std::nullopt;
}

} // namespace commands
