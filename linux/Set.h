#pragma once
// quorvel-wine --set: a game's speed written into a prefix's user.reg without a window and without
// starting Wine, for a launcher's script before the game starts; then, where one is given, the
// game's own command in place of this program, whether the speed could be set or not.

#include "linux/Launch.h"
#include "linux/Prefixes.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace set {

enum Status { Done = 0, NotInstalled = 1, Usage = 2, Refused = 3 };

// One game of the prefix: what the player had, and whether the new speed is there now.
struct Game {
    size_t index = 0; // in GameTable
    regfile::SpeedState before;
    bool set = false; // false: not installed here, or not chosen
};

struct Outcome {
    Status status = Done;
    std::string error; // why nothing was written
    std::string prefix;
    std::vector<Game> games; // every game, in GameTable's order
};

// Sets speed in the prefix in dir for the game at index game (GameTable's order), or for each
// game installed there; a key is never created. While a wineserver runs for the prefix (as
// host's serverBase and procRoot show it) it waits up to wait for it to end, then refuses.
// Nothing is written unless every chosen game can be set.
Outcome Apply(const std::string& dir, uint32_t speed, std::optional<size_t> game, const Host& host,
              std::chrono::milliseconds wait, uint64_t stamp);

struct Request {
    std::string speed;                // as given on the command line
    std::string game;                 // "aok", "aoc", or empty for each game installed
    std::string choice;               // N, PREFIX, or empty for the launcher's prefix
    bool json = false;                // the outcome as JSON
    std::vector<std::string> command; // run afterwards in place of this program
};

// The verb: its exit status (Status), or, with a command, that command's once it runs (this
// program is replaced by it; 126 or 127 when it cannot be run).
int Run(const Request& request, Search& search);

} // namespace set
