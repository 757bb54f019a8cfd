#pragma once
// Reads and writes a game's stored speed. Each call opens the game's key, does one read or one
// write of its speed value and closes the key; failures raise ERegistryException.

#include <cstdint>

// Returns the speed stored for game (an index of GameTable::KeyPaths), unchanged.
int32_t ReadGameSpeed(uint8_t game);

// Stores value as the speed of game and returns true; a missing key is never created.
bool WriteGameSpeed(uint8_t game, int32_t value);
