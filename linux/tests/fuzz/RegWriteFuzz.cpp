// libFuzzer target for the writer of a game's speed into Wine's registry files, built natively
// with AddressSanitizer and UndefinedBehaviorSanitizer. For any text the reader takes as whole
// (not damaged) with a game's key, the writer's changes must give a text that the reader also
// takes as whole, where each game set has its new speed as a REG_DWORD and every other key and
// value is as it was; the writer must find every key the reader finds, and make the same changes
// when it is given only the lines of the blocks where the reader found the games' keys. Anything
// else is a finding.

#include "linux/registry/RegFile.h"
#include "linux/registry/RegWrite.h"
#include "store/GameTable.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool Same(const regfile::File& a, const regfile::File& b, const std::vector<std::string>& skip) {
    const regfile::File::NoCase less;
    const auto Skipped = [&](const std::string& path) {
        for (const std::string& s : skip)
            if (!less(s, path) && !less(path, s)) return true;
        return false;
    };
    size_t counted = 0;
    for (const auto& [path, values] : a.keys) {
        if (Skipped(path)) continue;
        ++counted;
        const auto other = b.keys.find(path);
        if (other == b.keys.end() || other->second.size() != values.size()) return false;
        for (const auto& [name, value] : values) {
            const auto same = other->second.find(name);
            if (same == other->second.end() || same->second.type != value.type ||
                same->second.data != value.data)
                return false;
        }
    }
    for (const auto& key : b.keys)
        if (!Skipped(key.first)) --counted;
    return counted == 0 && a.arch == b.arch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const regfile::File before = regfile::Parse(text);
    if (before.damagedLine || size == 0) return 0;
    // The speed from the last byte; the games whose keys are there, both or the first one.
    const uint32_t speed = 1 + data[size - 1] % 160;
    std::vector<regwrite::Target> targets;
    std::vector<std::string> paths;
    for (size_t game = 0; game < GameTable::KeyPaths.size(); ++game) {
        if (!regfile::ReadSpeed(before, GameTable::KeyPaths[game], GameTable::SpeedValueName)
                 .keyFound ||
            (data[0] & 1 && !targets.empty()))
            continue;
        targets.push_back({GameTable::KeyPaths[game], GameTable::SpeedValueName, speed});
        paths.push_back(std::string(GameTable::KeyPaths[game]).substr(1));
    }
    if (targets.empty()) return 0;

    regwrite::Editor editor(targets, 134102736001234567);
    std::vector<regwrite::Change> changes;
    inputfile::Lines lines(text);
    while (lines.Next())
        editor.Line(lines, changes);
    editor.End(size, changes);
    for (bool found : editor.Found())
        if (!found) std::abort();
    // Fed only the lines of the blocks where the reader found the games' keys (as --set feeds
    // it), the editor makes the same changes.
    const std::vector<std::string> games(GameTable::KeyPaths.begin(), GameTable::KeyPaths.end());
    regwrite::Editor blocks(targets, 134102736001234567);
    std::vector<regwrite::Change> same;
    for (const inputfile::Stretch& block : regfile::Parse(text, games).keptBlocks) {
        inputfile::Lines in(text.substr(0, block.to));
        while (in.Next())
            if (in.Start() >= block.from) blocks.Line(in, same);
    }
    blocks.End(size, same);
    if (same.size() != changes.size()) std::abort();
    for (size_t i = 0; i < same.size(); ++i)
        if (same[i].from != changes[i].from || same[i].length != changes[i].length ||
            same[i].text != changes[i].text)
            std::abort();
    const std::string written = atomicfile::Apply(text, changes);
    const regfile::File after = regfile::Parse(written);
    if (after.damagedLine || !Same(before, after, paths)) std::abort();
    for (const regwrite::Target& target : targets) {
        const regfile::SpeedState state =
            regfile::ReadSpeed(after, target.keyPath, GameTable::SpeedValueName);
        const auto key = after.keys.find(target.keyPath.substr(1));
        if (!state.speed || *state.speed != static_cast<int32_t>(speed) ||
            key->second.at(GameTable::SpeedValueName).data.size() != 4)
            std::abort();
        // The key's other values stay.
        const auto old = before.keys.find(target.keyPath.substr(1));
        for (const auto& [name, value] : old->second) {
            const regfile::File::NoCase less;
            const std::string speedName = GameTable::SpeedValueName;
            if (!less(name, speedName) && !less(speedName, name)) continue;
            const auto same = key->second.find(name);
            if (same == key->second.end() || same->second.type != value.type ||
                same->second.data != value.data)
                std::abort();
        }
    }
    return 0;
}
