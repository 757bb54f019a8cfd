// libFuzzer target for the reader of Wine's registry files, built natively with AddressSanitizer
// and UndefinedBehaviorSanitizer. Any input must give a file, and each game's state must be a
// number or one of the program's two read messages; reading only the game keys (as Load does,
// through the same line reader) must give the same architecture, states and damaged line as reading
// every key, and reading none the architecture and damaged line alone. The damaged line must be
// one of the text's lines, and a text with a zero byte or cut short (not ending in a line break)
// must have one. Anything else is a finding.

#include "linux/registry/RegFile.h"
#include "store/GameTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const regfile::File file = regfile::Parse(text);
    if (file.arch.size() > size) std::abort();
    static const std::vector<std::string> games(GameTable::KeyPaths.begin(),
                                                GameTable::KeyPaths.end());
    const regfile::File kept = regfile::Parse(text, games);
    const regfile::File header = regfile::Parse(text, {});
    if (kept.arch != file.arch || header.arch != file.arch || !header.keys.empty() ||
        kept.keys.size() > games.size())
        std::abort();
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) +
                         (text.empty() || text.back() == '\n' ? 0 : 1);
    if (kept.damagedLine != file.damagedLine || header.damagedLine != file.damagedLine ||
        file.damagedLine > lines)
        std::abort();
    if (!file.damagedLine &&
        ((!text.empty() && text.back() != '\n') || text.find('\0') != std::string_view::npos))
        std::abort();
    for (const char* key : GameTable::KeyPaths) {
        const regfile::SpeedState state = regfile::ReadSpeed(file, key, GameTable::SpeedValueName);
        if (state.speed ? !state.error.empty() || !state.keyFound
                        : state.error != "Failed to get data for 'Game Speed'" &&
                              state.error != "Invalid data type for 'Game Speed'")
            std::abort();
        const regfile::SpeedState same = regfile::ReadSpeed(kept, key, GameTable::SpeedValueName);
        if (same.speed != state.speed || same.error != state.error ||
            same.keyFound != state.keyFound)
            std::abort();
    }
    return 0;
}
