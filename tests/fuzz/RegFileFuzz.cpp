// libFuzzer target for the reader of Wine's registry files, built natively with AddressSanitizer
// and UndefinedBehaviorSanitizer. Any input must give a file, and each game's state must be a
// number or one of the program's two read messages; anything else is a finding.

#include "linux/RegFile.h"
#include "store/GameTable.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const regfile::File file = regfile::Parse(text);
    if (file.arch.size() > size) std::abort();
    for (const char* key : GameTable::KeyPaths) {
        const regfile::SpeedState state = regfile::ReadSpeed(file, key, GameTable::SpeedValueName);
        if (state.speed ? !state.error.empty() || !state.keyFound
                        : state.error != "Failed to get data for 'Game Speed'" &&
                              state.error != "Invalid data type for 'Game Speed'")
            std::abort();
    }
    return 0;
}
