#include "store/GameSpeed.h"

#include "platform/Registry.h"
#include "store/GameTable.h"

int32_t ReadGameSpeed(uint8_t game) {
    TRegistry registry(KEY_READ);
    // A failed open leaves no current key; the query then fails and reports it.
    registry.OpenKey(GameTable::KeyPaths.at(game));
    return registry.ReadInteger(GameTable::SpeedValueName);
}

bool WriteGameSpeed(uint8_t game, int32_t value) {
    TRegistry registry(KEY_WRITE);
    registry.OpenKey(GameTable::KeyPaths.at(game));
    registry.WriteInteger(GameTable::SpeedValueName, value);
    return true;
}
