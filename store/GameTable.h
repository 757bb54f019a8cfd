#pragma once
// The supported games' facts, in one table for the program and quorvel-wine alike: where each
// keeps its speed (a key below HKEY_CURRENT_USER, and the value name they share), its name, the
// short id quorvel-wine's --game takes, and the speeds the games know.

#include <array>
#include <cstdint>

namespace GameTable {

struct Game {
    const char* keyPath;   // below HKEY_CURRENT_USER, with a leading backslash
    const char* name;      // as players know it
    const char* shortName; // where the game's series goes without saying (a dialog's column)
    const char* shortId;   // quorvel-wine --game
};

inline constexpr std::array<Game, 2> Games = {{
    {"\\Software\\Microsoft\\Microsoft Games\\Age of Empires\\2.0",
     "Age of Empires II: Age of Kings", "Age of Kings", "aok"},
    {"\\Software\\Microsoft\\Microsoft Games\\Age of Empires II: The Conquerors Expansion\\1.0",
     "Age of Empires II: The Conquerors Expansion", "The Conquerors", "aoc"},
}};

// Each game's key path, in the table's order.
inline constexpr std::array<const char*, 2> KeyPaths = {Games[0].keyPath, Games[1].keyPath};

inline constexpr const char* SpeedValueName = "Game Speed";

// The speeds a player can choose, and the games' own default.
inline constexpr int32_t MinSpeed = 1;
inline constexpr int32_t MaxSpeed = 160;
inline constexpr int32_t DefaultSpeed = 15;

} // namespace GameTable
