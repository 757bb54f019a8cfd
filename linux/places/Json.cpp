#include "linux/places/Json.h"

#include "linux/places/Files.h"

std::optional<nlohmann::json> LoadJson(const std::string& file, uint64_t limit, Sink& sink,
                                       const nlohmann::json::parser_callback_t& keep) {
    std::string text;
    if (!ReadFile(file, limit, text, sink)) return std::nullopt;
    bool tooDeep = false;
    // Past the depth nothing is kept; the parser still walks to the end, without recursing.
    nlohmann::json json = nlohmann::json::parse(
        text,
        [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& value) {
            if (depth > inputfile::MaxDepth) {
                tooDeep = true;
                return false;
            }
            return !keep || keep(depth, event, value);
        },
        false);
    if (json.is_discarded()) {
        Unreadable(file, "not valid JSON", sink);
        return std::nullopt;
    }
    if (tooDeep) {
        Unreadable(file, "nested deeper than " + std::to_string(inputfile::MaxDepth) + " levels",
                   sink);
        return std::nullopt;
    }
    return json;
}
