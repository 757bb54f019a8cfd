#pragma once
// The command line as the commands read it. main picks the command from the options (--set, else
// --list, else a start) and hands it the whole command line; each command reads its options
// here and says, beside itself, which ones go with it.

#include "linux/commands/ExitCode.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace commands {

// Every command's options, known to each command, so that one given to another command is said
// to go with that one rather than being unknown.
enum Option { Help = 'h', List = 256, All, Json, SearchDir, Wine, AllowUpdate, Version, Set, Game };

enum class Command { Start, List, Set };

// What main hands the command it picks.
struct Arguments {
    int argc = 0;
    char** argv = nullptr;
    const char* help = "";    // --help's text
    const char* version = ""; // --version's line
};

// The command the options name: --set, else --list, else a start. An option that no command
// knows is left to the command to say.
Command Pick(const Arguments& args);

// A command line read: the options in order, the operands, and what follows "--".
struct CommandLine {
    std::vector<std::pair<Option, std::string>> options; // each with its value ("" for none)
    std::vector<std::string> operands;                   // N or PREFIX, before "--"
    std::vector<std::string> after;                      // what follows "--"

    bool Has(Option option) const;
    // The value of the option given last; "" when it is not given.
    std::string Value(Option option) const;
    // The values of each time it is given.
    std::vector<std::string> Values(Option option) const;
    // The first empty value given (what a launcher's script gives for a variable it never set:
    // never taken for "each game" or "the default prefix"), said for people; "" when none is.
    std::string EmptyValue() const;
};

// Reads args into line; with --help or --version, their text said, Done; with an option that no
// command knows, said, Usage; else nothing, for the command to go on.
std::optional<int> Read(const Arguments& args, CommandLine& line);

// why said as a usage error; Usage.
int Misused(const std::string& why);

// Usage, said, when line names more than one prefix (N or PREFIX); else nothing.
std::optional<int> MoreThanOnePrefix(const CommandLine& line);

// Read, for the commands other than --set: what follows "--" is an N or PREFIX too, and more
// than one prefix, an empty value or --game is a usage error, said.
std::optional<int> ReadWithoutSet(const Arguments& args, CommandLine& line);

} // namespace commands
