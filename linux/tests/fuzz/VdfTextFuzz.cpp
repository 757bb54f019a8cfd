// libFuzzer target for the reader of Valve's text KeyValues (libraryfolders.vdf, appmanifest_*.acf)
// in quorvel-wine, built natively with AddressSanitizer and UndefinedBehaviorSanitizer. Any input
// must give a tree no deeper than the reader allows, with no more text than the input held, that
// Find sees as it is; written out again with Valve's quoting and escapes, it must read back the
// same.

#include "linux/files/Vdf.h"

#include <cctype>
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

std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

void Write(const vdf::Node& node, std::string& out) {
    for (const auto& [key, child] : node.children) {
        out += Quote(key);
        if (child.children.empty()) {
            out += " " + Quote(child.value) + "\n";
        } else {
            out += "\n{\n";
            Write(child, out);
            out += "}\n";
        }
    }
}

bool SameKey(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
    return true;
}

// Checks the tree below node; returns the bytes of text it holds.
size_t Check(const vdf::Node& node, int depth) {
    if (depth > 64) std::abort(); // sections nest 63 deep below the root, then leaves
    if (!node.children.empty() && !node.value.empty()) std::abort();
    size_t bytes = node.value.size();
    for (size_t i = 0; i < node.children.size(); ++i) {
        const auto& [key, child] = node.children[i];
        // Find gives the first entry of that name, whatever its case.
        size_t first = 0;
        while (!SameKey(node.children[first].first, key))
            ++first;
        if (node.Find(key) != &node.children[first].second) std::abort();
        bytes += key.size() + Check(child, depth + 1);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vdf::Node root = vdf::ParseText(text);
    if (!root.value.empty() || Check(root, 0) > size) std::abort();
    std::string again;
    Write(root, again);
    if (!Same(vdf::ParseText(again), root)) std::abort();
    return 0;
}
