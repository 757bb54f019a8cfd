#pragma once
// Reading launchers' files for the places: read-only, and what cannot be read is said once.

#include "linux/places/Place.h"

#include <string>
#include <vector>

// The text of file. A file that does not exist gives false silently; one that exists but cannot
// be read gives false and a warning.
bool ReadFile(const std::string& file, std::string& text, Sink& sink);

// The entries of dir whose names end with suffix ("" for all; folders only when folders), sorted
// by name. A dir that does not exist gives none; one that cannot be listed gives a warning.
std::vector<std::string> Entries(const std::string& dir, Sink& sink, bool folders,
                                 const std::string& suffix = "");

// Whether path exists (without following a dangling link into an error).
bool Exists(const std::string& path);
