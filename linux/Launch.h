#pragma once
// Starting Quorvel in a prefix: which exe, which Wine, and what that Wine would do first.

#include "linux/Prefixes.h"

#include <string>

struct Launch {
    std::string wine;           // the wine program to run
    std::string exe;            // quorvel.exe of the prefix's architecture
    std::string prefix;         // WINEPREFIX
    bool updatesPrefix = false; // that Wine would update the prefix before starting anything
    std::string error;          // why it cannot start; then nothing else holds
};

// winePath, when not empty, is the user's choice of wine; otherwise the prefix's own Wine where
// its place names one, else the system's wine. The exes are in QUORVEL_SHARE, or in
// share/quorvel beside the folder of this program.
Launch PlanLaunch(const Prefix& prefix, const std::string& winePath);

// Replaces this process by Wine running the exe; returns only on failure, with an exit status.
int Exec(const Launch& launch);

// The folder a Wine installation is in (the one holding bin/ and share/), from its wine program.
std::string WineRoot(const std::string& wine);
// Whether a Wine installation can run 32-bit Windows programs.
bool CanRun32Bit(const std::string& root);
// Whether starting that Wine in prefix would first update it: Wine does so when the prefix's
// .update-timestamp is neither "disable" nor its wine.inf's modification time.
bool WouldUpdate(const std::string& root, const std::string& prefix);
