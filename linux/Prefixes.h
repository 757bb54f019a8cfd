#pragma once
// Finding Wine prefixes where players keep these games, read-only and without starting Wine: the
// places that Wine itself, winetricks, Lutris, PlayOnLinux, Bottles and Steam's Proton use.

#include "linux/RegFile.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

struct Prefix {
    std::string path; // canonical
    std::string
        origin;       // where it was found: "WINEPREFIX", "Lutris game NAME", "Steam app 123", ...
    std::string wine; // the wine program its place names (a Lutris runner, a Proton), or empty
    std::string arch; // "win32", "win64", or empty
    std::array<regfile::SpeedState, 2> games;
    bool HasGame() const;
};

struct Search {
    std::string home;                  // the user's home folder
    std::string winePrefix;            // $WINEPREFIX, or empty
    std::vector<std::string> extra;    // --search folders: each, and the prefixes in it
    std::vector<std::string> warnings; // what could not be read, filled in by FindPrefixes
    std::vector<std::string> looked;   // the places looked at, filled in by FindPrefixes
};

// Every prefix found, each folder once however it was reached, in the order of the places.
std::vector<Prefix> FindPrefixes(Search& search);

// The prefix in dir (its canonical path, architecture and both games' states), or nothing when
// dir holds none or its registry files cannot be read (then with a warning).
std::optional<Prefix> ReadPrefix(const std::string& dir, const std::string& origin,
                                 std::vector<std::string>& warnings);

// Whether dir holds a Wine prefix: system.reg, user.reg and drive_c.
bool IsPrefix(const std::string& dir);
