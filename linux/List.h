#pragma once
// How quorvel-wine shows prefixes: the lines of --list, its JSON, and the state of each game in a
// prefix, as every command that lists or reports on prefixes says them.

#include "linux/Prefixes.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

// The games' names, in GameTable's order.
extern const char* const GameNames[2];

// A game's state in a prefix as the player reads it: its speed (and what Quorvel shows for a
// number out of its range), or the message Quorvel shows for its value.
std::string StateText(const regfile::SpeedState& state);

// How the list names a prefix's Wine: "" when its launcher names none.
std::string WineText(const WineChoice& wine);

// A prefix as one JSON object: its number, path, arch, origin, Wine and games.
nlohmann::ordered_json JsonPrefix(const Prefix& prefix);

// The prefixes, each on two lines and a line a game, on out.
void PrintList(std::ostream& out, const std::vector<const Prefix*>& prefixes);

// The prefixes as a JSON array on standard output, an object a line.
void PrintJson(const std::vector<const Prefix*>& prefixes);
