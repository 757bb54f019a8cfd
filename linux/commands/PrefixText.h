#pragma once
// How quorvel-wine shows prefixes: the lines of --list, its JSON, and the state of each game in a
// prefix, as every command that lists or reports on prefixes says them.

#include "linux/places/Prefixes.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

// A game's state in a prefix as the player reads it: "not installed here" (no key of it), its
// speed (and what Quorvel shows for a number out of its range), or the message Quorvel shows
// when its value cannot be read as a speed.
std::string StateText(const regfile::SpeedState& state);

// The Wine a start in the prefix would use, as the list says it (wine::WineText), with the
// system's wine looked for on $PATH.
std::string WineText(const WineChoice& wine);

// "user.reg damaged at line 410", a file a part, or "" for a prefix whose files are whole.
std::string DamageText(const Prefix& prefix);

// A prefix as one JSON object: its number, path, arch, origin, Wine, damaged files and games.
nlohmann::ordered_json JsonPrefix(const Prefix& prefix);

// The prefixes, each on two lines and a line a game, on out.
void PrintList(std::ostream& out, const std::vector<const Prefix*>& prefixes);

// The prefixes as a JSON array on standard output, an object a line.
void PrintJson(const std::vector<const Prefix*>& prefixes);
