#pragma once
// Starting Quorvel in a prefix the way the prefix's own launcher starts its game: which exe,
// which Wine or Proton, the exact command and its environment, and what that start would do to
// the prefix first (so the player is asked before it happens).

#include "linux/Prefixes.h"

#include <map>
#include <string>
#include <vector>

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
    std::string error; // why nothing can start; then nothing else holds

    // "EXE in PREFIX with HOW".
    std::string Describe() const;
};

// Where PlanLaunch looks on this machine; tests give folders of their own.
struct Host {
    std::string share;      // the exes' folder: quorvel.exe and x86/quorvel.exe
    std::string path;       // $PATH, for the system's wine
    std::string serverBase; // /tmp/.wine-<uid>, where upstream Wine's servers work
    std::string procRoot;   // /proc
    std::string tempBase;   // $TMPDIR or /tmp, where Debian's Wine makes its servers' folders
};
// The share folder is $QUORVEL_SHARE, or share/quorvel beside the folder of this program.
Host ThisHost();

// The Wine a start in a prefix uses when no Wine runs there and the player names none: the Wine
// or Proton its launcher names, when that is installed; else the system's wine, found on path;
// else none. The list says it, PlanLaunch starts with it.
struct WineToUse {
    std::string program;    // the wine program or the Proton's folder; empty: no Wine found
    bool launchers = false; // program is the one the launcher names (else the system's)
    std::string missing;    // what the launcher names but is not installed (a wine or proton)
};
WineToUse ChooseWine(const WineChoice& choice, const std::string& path);

// winePath, when not empty, is the player's choice of wine program. Otherwise: the Wine of a
// wineserver already running in the prefix; else the Wine or Proton the prefix's launcher
// names; else the system's wine.
Launch PlanLaunch(const Prefix& prefix, const std::string& winePath, const Host& host);
Launch PlanLaunch(const Prefix& prefix, const std::string& winePath);

// Replaces this process by the command (no shell). Returns only when that fails, with exit
// status 3 and the reason on standard error; once it runs, its exit status is Wine's own.
int Exec(const Launch& launch);
