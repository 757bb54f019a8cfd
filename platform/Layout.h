#pragma once
// The text layout of a form: the window and its controls in order, each with its properties.
//
//     object MainForm: TMainForm
//       Left = 493
//       Caption = 'text with '' a quote'
//       BorderIcons = [biSystemMenu, biMinimize]
//       object Button1: TButton
//         OnClick = Button1Click
//       end
//     end
//
// Plain C++ with no Win32, so that it also builds and is fuzzed natively.

#include "platform/Exception.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ELayoutError : public Exception {
public:
    using Exception::Exception;
};

struct LayoutValue {
    enum class Kind { Integer, String, Identifier, Set } kind = Kind::Integer;
    int32_t integer = 0;
    std::string text;               // a string's text or an identifier
    std::vector<std::string> items; // the identifiers of a set
};

struct LayoutProperty {
    std::string name; // possibly dotted: Font.Name
    LayoutValue value;
    int line = 0;
};

struct LayoutObject {
    std::string name;
    std::string className;
    int line = 0;
    std::vector<LayoutProperty> properties;
    std::vector<LayoutObject> children;
};

// Limits that keep any input small to hold.
inline constexpr int MaxLayoutDepth = 16;
inline constexpr size_t MaxLayoutSize = 64 * 1024;

// Parses a whole layout with exactly one root object. source names the layout in error messages,
// which read "<source> line <n>: <what is wrong>".
LayoutObject ParseLayout(std::string_view text, std::string_view source);

// Raises ELayoutError for line of source.
[[noreturn]] void ThrowLayoutError(std::string_view source, int line, const std::string& what);
