#pragma once
// Valve's KeyValues files, as Steam writes them: the text form (libraryfolders.vdf,
// appmanifest_*.acf, config.vdf, toolmanifest.vdf, compatibilitytool.vdf) and the binary form
// (userdata/*/config/shortcuts.vdf). Read-only; any input gives a tree, never a crash: what
// follows a fault is left out.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vdf {

struct Node {
    // Declared so that clang (the fuzzers' compiler) with GCC 12's library accepts a Node inside
    // its own children: without it, std::pair<std::string, Node> is checked while Node is
    // incomplete.
    Node() = default;

    std::string value;                                  // a leaf's text; binary numbers in decimal
    std::vector<std::pair<std::string, Node>> children; // a section's entries, in file order

    // The first entry named key (Steam compares keys without regard to ASCII case), or null.
    const Node* Find(std::string_view key) const;
    // The value of the leaf named key, or "" when there is none.
    std::string Get(std::string_view key) const;
};

// The root holds the file's top-level entries ("libraryfolders", "AppState", ...). tooDeep, when
// given, tells whether the input nests deeper than inputfile::MaxDepth levels: what follows the
// deepest level read is left out.
Node ParseText(std::string_view text, bool* tooDeep = nullptr);
// Binary KeyValues: 0x00 a section, 0x01 a string, 0x02 a 32-bit integer (stored as its decimal
// text, signed as written), 0x08 the end of a section. The root holds the top-level entries.
Node ParseBinary(std::string_view data, bool* tooDeep = nullptr);

} // namespace vdf
