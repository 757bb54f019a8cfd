#pragma once
// Reading launchers' files for the places: read-only, through the one way in for such files
// (linux/files/InputFile.h), and what cannot be read is said once.

#include "linux/files/InputFile.h"
#include "linux/places/Place.h"

#include <cstdint>
#include <string>
#include <vector>

// The text of file, when it is a regular file no larger than limit (one of inputfile::limit's).
// A file that does not exist gives false silently; one that exists but cannot be read (a FIFO,
// a device, a larger file, no permission) gives false and a warning naming it.
bool ReadFile(const std::string& file, uint64_t limit, std::string& text, Sink& sink);

// The warning for a file that was read but is not what its launcher writes: "cannot read FILE:
// why, skipped".
void Unreadable(const std::string& file, const std::string& why, Sink& sink);

// The entries of dir whose names end with suffix ("" for all; folders only when folders), sorted
// by name. A dir that does not exist gives none; one that cannot be listed gives a warning.
std::vector<std::string> Entries(const std::string& dir, Sink& sink, bool folders,
                                 const std::string& suffix = "");

// Whether path exists (without following a dangling link into an error).
bool Exists(const std::string& path);
