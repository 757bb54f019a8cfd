#pragma once
// quorvel-wine --set (SetCommand in Commands.h): a game's speed written into a prefix's user.reg
// without a window and without starting Wine, for a launcher's script before the game starts.

#include "linux/Commands.h"
#include "linux/Launch.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace set {

// One game of the prefix: what the player had, and whether the new speed is there now.
struct Game {
    size_t index = 0; // in GameTable
    regfile::SpeedState before;
    bool set = false; // false: not installed here, or not chosen
};

struct Outcome {
    ExitCode status = Done; // NothingFound: a game chosen, or every game, is not installed
    std::string error;      // why nothing was written
    std::string prefix;
    std::vector<Game> games; // every game, in GameTable's order
};

// Sets speed in the prefix in dir for the game at index game (GameTable's order), or for each
// game installed there; a key is never created. While a wineserver runs for the prefix (as
// host's serverBase and procRoot show it) it waits up to wait for it to end, then refuses.
// Nothing is written unless every chosen game can be set, nor when user.reg is damaged (Wine
// would drop part of it) or read-only.
Outcome Apply(const std::string& dir, uint32_t speed, std::optional<size_t> game, const Host& host,
              std::chrono::milliseconds wait, uint64_t stamp);

} // namespace set
