#pragma once
// Finding Wine prefixes where players keep these games, read-only and without starting Wine: the
// places of every launcher (linux/places/), each prefix once, numbered in search order.

#include "linux/registry/RegFile.h"
#include "linux/places/Place.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct Prefix {
    size_t number = 0;  // its place in the whole list (with the prefixes without the games), from 1
    std::string path;   // canonical
    std::string origin; // the launcher and, where it keeps one, the game's name
    WineChoice wine;    // the Wine its launcher would start it with
    std::string arch;   // "win32", "win64", or empty
    std::array<regfile::SpeedState, 2> games;
    // Its registry files that Wine would not load whole ("system.reg", "user.reg"), each with
    // the first line Wine drops; Wine writes such a file again without what it dropped.
    std::map<std::string, size_t> damaged;
    bool HasGame() const;
};

struct Search {
    Home home;
    std::vector<std::string> warnings; // what could not be read, filled in by FindPrefixes
    std::vector<std::string> looked;   // the places looked at, filled in by FindPrefixes
};

// Every prefix found, each folder once however it was reached, in the order of the places.
std::vector<Prefix> FindPrefixes(Search& search);

// The prefix in dir (its canonical path, architecture and both games' states), or nothing when
// dir holds none; one whose registry files cannot be read whole gives a warning.
std::optional<Prefix> ReadPrefix(const std::string& dir, const std::string& origin,
                                 std::vector<std::string>& warnings);

// Why dir holds no prefix, for a dir that is not one: the system's reason when dir or its files
// cannot be looked at ("Permission denied"), else that the prefix's files are not there.
std::string WhyNoPrefix(const std::string& dir);

// Whether dir holds a Wine prefix: system.reg and user.reg (any kind of file but a folder) and
// drive_c.
bool IsPrefix(const std::string& dir);
