// libFuzzer target for the layout parser, built natively with AddressSanitizer and
// UndefinedBehaviorSanitizer. Any input must give a layout or an error that names a line of it;
// anything else (another exception, a crash, a hang, unbounded memory) is a finding.

#include "platform/Layout.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int Lines(std::string_view text) {
    int lines = 1;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

void CheckObject(const LayoutObject& object, int lines, int depth) {
    if (depth > MaxLayoutDepth || object.line < 1 || object.line > lines || object.name.empty() ||
        object.className.empty())
        std::abort();
    for (const LayoutProperty& property : object.properties)
        if (property.line < object.line || property.line > lines || property.name.empty())
            std::abort();
    for (const LayoutObject& child : object.children)
        CheckObject(child, lines, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int lines = Lines(text);
    try {
        CheckObject(ParseLayout(text, "FUZZ"), lines, 1);
    } catch (const ELayoutError& e) {
        // "FUZZ line <n>: <what>", n within the input.
        const std::string& message = e.Message();
        if (message.rfind("FUZZ line ", 0) != 0) std::abort();
        char* end = nullptr;
        const long line = std::strtol(message.c_str() + 10, &end, 10);
        if (line < 0 || line > lines || std::string_view(end).substr(0, 2) != ": " ||
            std::string_view(end).size() < 3)
            std::abort();
    }
    return 0;
}
