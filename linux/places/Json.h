#pragma once
// Launchers' JSON files (Heroic, Lutris' umu-games.json), read with nlohmann::json within a
// depth: its parser keeps its own stack, but what the places do with a value must never recurse
// as deep as a damaged file nests.

#include "linux/places/Place.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

// The document in file, or nothing: a file that does not exist silently; one that cannot be
// read (see ReadFile), is not JSON or nests deeper than inputfile::MaxDepth levels with a
// warning. keep, when given, is asked as nlohmann::json's parser asks its callback; a value it
// refuses is not kept (a large file's parts that are not needed).
std::optional<nlohmann::json> LoadJson(const std::string& file, uint64_t limit, Sink& sink,
                                       const nlohmann::json::parser_callback_t& keep = nullptr);
