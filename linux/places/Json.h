#pragma once
// Launchers' JSON files (Heroic, Lutris' umu-games.json), read with nlohmann::json within a
// depth: its parser keeps its own stack, but what the places do with a value must never recurse
// as deep as a damaged file nests.

#include "linux/places/Place.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

// The text of a JSON file no larger than limit, when it nests no deeper than inputfile::MaxDepth
// levels: false for a file that does not exist (silently), one that cannot be read (see
// ReadFile) or that nests deeper (with a warning).
bool ReadJson(const std::string& file, uint64_t limit, std::string& text, Sink& sink);

// The document in file, as ReadJson reads it; nothing, with a warning, when it is not JSON.
std::optional<nlohmann::json> LoadJson(const std::string& file, uint64_t limit, Sink& sink);
