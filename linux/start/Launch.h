#pragma once
// Starting Quorvel in a prefix the way the prefix's own launcher starts its game: which exe,
// which Wine or Proton, the exact command and its environment, and what that start would do to
// the prefix first (so the player is asked before it happens).

#include "linux/start/Host.h"
#include "linux/places/Prefixes.h"

#include <map>
#include <string>
#include <vector>

namespace start {

struct Launch {
    std::vector<std::string> argv;          // the command: the program's path first
    std::map<std::string, std::string> set; // variables set for it
    std::vector<std::string> unset;         // inherited variables removed first
    std::string exe;                        // quorvel.exe of the prefix's architecture
    std::string prefix;                     // the prefix folder
    std::string how;                        // the Wine or Proton it runs with, for people
    std::vector<std::string> notes;         // what the player should know (not a problem)
    // Why the player must agree first (the start may update the prefix, the Wine the launcher
    // names is missing and another would be used); empty when there is nothing to ask.
    std::string question;
    // Why the player must agree that the launcher's own Wine or Proton runs here: it lies where
    // the launcher's sandbox or the prefix's programs can change it. --allow-update does not
    // answer this one.
    std::string outside;
    std::string error; // why nothing can start; then nothing else holds

    // "EXE in PREFIX with HOW".
    std::string Describe() const;
};

// Nothing starts in another user's prefix, nor beside a wineserver running there that a Wine
// started from here cannot join (error says why). winePath, when not empty, is the player's
// choice of wine program. Otherwise: the Wine of a wineserver already running in the prefix;
// else the Wine or Proton the prefix's launcher names; else the system's wine.
Launch PlanLaunch(const Prefix& prefix, const std::string& winePath, const Host& host);

} // namespace start
