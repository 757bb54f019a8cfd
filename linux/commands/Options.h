#pragma once
// What main reads from the command line and hands to the command it names, and the exit
// statuses the commands end with, as the man page lists them.

#include <string>
#include <vector>

enum ExitCode { Done = 0, NothingFound = 1, Usage = 2, Refused = 3, WriteError = 4 };

struct Options {
    bool all = false, json = false, allowUpdate = false;
    std::string winePath;             // --wine
    std::string choice;               // N or PREFIX; empty when not given
    std::vector<std::string> search;  // --search folders
    std::string speed;                // --set, as given
    std::string game;                 // --game: a game's short id, or empty for each game installed
    std::vector<std::string> command; // with --set, what follows "--"
    // With --set: an empty value given (--game=, an empty PREFIX, ...), said as a usage error;
    // "" when there is none.
    std::string emptyValue;
};
