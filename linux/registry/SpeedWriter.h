#pragma once
// Setting a game's speed in a prefix's user.reg without a window and without starting Wine: the
// engine beneath quorvel-wine --set, which any command or test can call.

#include "linux/registry/RegFile.h"
#include "linux/wine/Wineserver.h"

#include <chrono>
#include <cstdint>
#include <functional>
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
    // Set: every chosen game has the speed. Overtaken: set, but a wineserver started in the
    // prefix meanwhile, and may save the old value over it when it ends (error says so).
    // NotInstalled: a game chosen, or every game, is not installed there. Refused: nothing was
    // written (error says why). NoPrefix: the folder cannot be looked at.
    enum class Status { Set, Overtaken, NotInstalled, Refused, NoPrefix } status = Status::Set;
    std::string error; // why nothing was written, or why the speed may not stay
    std::string prefix;
    std::vector<Game> games; // every game, in GameTable's order
    // Once system.reg is read (always, when set or overtaken), the prefix as its header says it:
    // "win32", "win64" or empty; and the first line of system.reg that Wine would drop, or 0 when
    // it is whole.
    std::string arch;
    size_t systemDamagedLine = 0;
};

// The wineserver running for a prefix, or "": wine::RunningServerFor, or a test's own.
using FindServer = std::function<std::string(const std::string& prefix)>;

// Sets speed in the prefix in dir for the game at index game (GameTable's order), or for each
// game installed there; a key is never created. While a wineserver runs for the prefix (as
// running finds it) it waits up to wait for it to end, then refuses; one found again once the
// file is in place makes the outcome Overtaken. Nothing is written in a prefix of another user's
// (Wine would not run there), nor unless every chosen game can be set, nor when user.reg is
// damaged (Wine would drop part of it) or read-only, nor when another program holds the prefix's
// lock for longer than atomicfile::LockWait. stamp is the keys' new modification time, as
// regwrite::Now() gives it.
Outcome Apply(const std::string& dir, uint32_t speed, std::optional<size_t> game,
              const FindServer& running, std::chrono::milliseconds wait, uint64_t stamp);

// The same, with the wineservers looked for in servers.
Outcome Apply(const std::string& dir, uint32_t speed, std::optional<size_t> game,
              const wine::ServerPlaces& servers, std::chrono::milliseconds wait, uint64_t stamp);

} // namespace speedwriter
