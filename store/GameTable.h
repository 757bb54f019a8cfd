#pragma once
// Where each supported game keeps its speed: a key below HKEY_CURRENT_USER per game, and the value
// name they share.

#include <array>
#include <cstdint>

namespace GameTable {

// Game index 0: "Age of Empires II: Age of Kings"; 1: "Age of Empires II: The Conquerors
// Expansion".
inline constexpr std::array<const char*, 2> KeyPaths = {
    "\\Software\\Microsoft\\Microsoft Games\\Age of Empires\\2.0",
    "\\Software\\Microsoft\\Microsoft Games\\Age of Empires II: The Conquerors Expansion\\1.0",
};

inline constexpr const char* SpeedValueName = "Game Speed";

} // namespace GameTable
