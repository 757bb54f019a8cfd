#pragma once
// Valve's KeyValues files, as Steam writes them: the text form (libraryfolders.vdf,
// appmanifest_*.acf, config.vdf, toolmanifest.vdf, compatibilitytool.vdf) and the binary form
// (userdata/*/config/shortcuts.vdf). Read-only; any input gives a tree, never a crash: what
// follows a fault is left out.

#include <cstddef>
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

// A file of more entries than this is not Steam's: a tree takes some 90 bytes an entry, and an
// entry can be written in three. Steam's largest files read here (a shortcuts.vdf of thousands of
// games) hold tens of thousands.
constexpr size_t MaxEntries = 200'000;

// The root holds the file's top-level entries ("libraryfolders", "AppState", ...). overLimit,
// when given, says why the parse stopped at a limit ("nested deeper than 64 levels", "more than
// 200000 entries"; inputfile::MaxDepth and MaxEntries), "" when it did not: what follows is left
// out.
Node ParseText(std::string_view text, std::string* overLimit = nullptr);
// Binary KeyValues: 0x00 a section, 0x01 a string, 0x02 a 32-bit integer (stored as its decimal
// text, signed as written), 0x08 the end of a section. The root holds the top-level entries.
Node ParseBinary(std::string_view data, std::string* overLimit = nullptr);

} // namespace vdf
