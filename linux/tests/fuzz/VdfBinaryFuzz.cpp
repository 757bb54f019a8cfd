// libFuzzer target for the reader of Valve's binary KeyValues (userdata/*/config/shortcuts.vdf) in
// quorvel-wine, built natively with AddressSanitizer and UndefinedBehaviorSanitizer. Any input must
// give a tree no deeper than the reader allows, with fewer entries than the input has bytes and
// no NUL in a name or a string; written out again as sections and strings, it must read back the
// same.

#include "linux/files/Vdf.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool Same(const vdf::Node& a, const vdf::Node& b) {
    if (a.value != b.value || a.children.size() != b.children.size()) return false;
    for (size_t i = 0; i < a.children.size(); ++i)
        if (a.children[i].first != b.children[i].first ||
            !Same(a.children[i].second, b.children[i].second))
            return false;
    return true;
}

void Write(const vdf::Node& node, std::string& out) {
    for (const auto& [key, child] : node.children) {
        if (child.children.empty()) {
            out += '\x01' + key + '\0' + child.value + '\0';
        } else {
            out += '\0' + key + '\0';
            Write(child, out);
            out += '\x08';
        }
    }
}

// Checks the tree below node; returns how many entries it holds.
size_t Check(const vdf::Node& node, int depth) {
    if (depth > 64) std::abort(); // sections nest 63 deep below the root, then leaves
    if (!node.children.empty() && !node.value.empty()) std::abort();
    if (node.value.find('\0') != std::string::npos) std::abort();
    size_t entries = node.children.size();
    for (const auto& [key, child] : node.children) {
        if (key.find('\0') != std::string::npos) std::abort();
        entries += Check(child, depth + 1);
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const vdf::Node root = vdf::ParseBinary(bytes);
    if (!root.value.empty() || Check(root, 0) > size) std::abort();
    std::string again;
    Write(root, again);
    again += '\x08';
    if (!Same(vdf::ParseBinary(again), root)) std::abort();
    return 0;
}
