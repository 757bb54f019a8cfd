#pragma once
// Setting a game's speed in a prefix's user.reg without a window and without starting Wine: the
// engine beneath quorvel-wine --set, which any command or test can call.

#include "linux/RegFile.h"
#include "linux/start/Wineserver.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace speedwriter {

// One game of the prefix: what the player had, and whether the new speed is there now.
struct Game {
    size_t index = 0; // in GameTable
    regfile::SpeedState before;
    bool set = false; // false: not installed here, or not chosen
};

struct Outcome {
    // Set: every chosen game has the speed. NotInstalled: a game chosen, or every game, is not
    // installed there. Refused: nothing was written (error says why). NoPrefix: the folder
    // cannot be looked at.
    enum class Status { Set, NotInstalled, Refused, NoPrefix } status = Status::Set;
    std::string error; // why nothing was written
    std::string prefix;
    std::vector<Game> games; // every game, in GameTable's order
};

// Sets speed in the prefix in dir for the game at index game (GameTable's order), or for each
// game installed there; a key is never created. While a wineserver runs for the prefix (looked
// for in servers) it waits up to wait for it to end, then refuses. Nothing is written unless
// every chosen game can be set, nor when user.reg is damaged (Wine would drop part of it) or
// read-only. stamp is the keys' new modification time, as regwrite::Now() gives it.
Outcome Apply(const std::string& dir, uint32_t speed, std::optional<size_t> game,
              const start::ServerPlaces& servers, std::chrono::milliseconds wait, uint64_t stamp);

} // namespace speedwriter
