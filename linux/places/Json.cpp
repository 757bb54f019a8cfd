/*
 * Reads a launcher's JSON file through ReadFile, rejects text whose brackets nest deeper than
 * inputfile::MaxDepth, and only then lets LoadJson parse it with nlohmann::json without
 * exceptions, reporting either failure through Unreadable.
 */
#include "linux/places/Json.h"

#include "linux/places/Files.h"

#include <string_view>

namespace {

// How deep text nests, counted without parsing it: brackets outside strings.
int Depth(std::string_view text) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    // Brackets inside strings do not count: "[{\"a]\":1}]" gives 2, since the ] in the key is
    // skipped.
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            // Stray closers can drive depth below zero; only the peak matters.
            --depth;
        }
    }
    return deepest;
}

} // namespace

bool ReadJson(const std::string& file, uint64_t limit, std::string& text, Sink& sink) {
    if (!ReadFile(file, limit, text, sink)) return false;
    if (Depth(text) <= inputfile::MaxDepth) return true;
    Unreadable(file, inputfile::TooDeep(), sink);
    return false;
}

std::optional<nlohmann::json> LoadJson(const std::string& file, uint64_t limit, Sink& sink) {
    std::string text;
    if (!ReadJson(file, limit, text, sink)) return std::nullopt;
    // With exceptions off, bad text yields a discarded value instead of throwing.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_discarded()) return json;
    Unreadable(file, "not valid JSON", sink);
    return std::nullopt;
}
