#pragma once
// quorvel-wine's commands. main.cpp reads the command line into Options and hands it to the
// command it names; each command's whole behaviour is in its own file (ListCommand.cpp,
// StartCommand.cpp, Set.cpp); what they share is here.

#include "linux/Prefixes.h"

#include <optional>
#include <string>
#include <vector>

// The exit statuses, as the man page lists them.
enum ExitCode { Done = 0, NothingFound = 1, Usage = 2, Refused = 3 };

// What the command line asks for.
struct Options {
    bool all = false, json = false, allowUpdate = false;
    std::string winePath;             // --wine
    std::string choice;               // N or PREFIX; empty when not given
    std::vector<std::string> search;  // --search folders
    std::string speed;                // --set, as given
    std::string game;                 // --game: "aok", "aoc", or empty for each game installed
    std::vector<std::string> command; // with --set, what follows "--"
};

// The search of this user's prefixes: the home, its prefixes, and what was looked at.
struct Found {
    Search search;
    std::vector<Prefix> prefixes;
    // The prefixes that hold either game, and every prefix, in list order.
    std::vector<const Prefix*> games, every;
};

// Searches the home of this process' environment (and the --search folders); each warning is
// said on standard error. HOME unset or empty: the home the password database gives this user,
// said; false, said, when there is none either.
bool FindAll(const Options& options, Found& found);

// The prefix choice names, a number of the list or a folder (then with what the search says of
// it when it found it too); nothing, said, when it names none.
std::optional<Prefix> NamedPrefix(const std::string& choice, Found& found);

// "Not read:" and the warnings, a line each with two blanks before; "" when there are none.
std::string WarningsText(const Search& search);

// "Looked at:" and the places, a line each with two blanks before.
std::string LookedText(const Search& search);

// --list: the prefixes holding a game (all with --all), as text or JSON.
int ListCommand(const Options& options);

// --set: a game's speed written into a prefix's user.reg, then the command run in place of this
// program, whether the speed could be set or not.
int SetCommand(const Options& options);

// Starting Quorvel: in the prefix named, in the one prefix holding a game, or in the one the
// player chooses.
int StartCommand(const Options& options);
