/*
 * Turns layout text into a tree of LayoutObject. ParseLayout cuts the text into lines and gives
 * each line its own LineReader, which reads names, punctuation and values left to right; the first
 * fault raises ELayoutError through ThrowLayoutError, tagged with that line's number. A stack of
 * pointers to the objects not yet ended decides where each new object or property goes. Those
 * pointers stay valid because only the innermost open object's children ever grow, and its earlier
 * children have already ended. The size limit is checked before any parsing and the depth limit
 * before each nesting.
 */
#include "platform/Layout.h"

#include <cctype>
#include <limits>

namespace {

bool IsIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Reads one line's tokens left to right.
class LineReader {
public:
    LineReader(std::string_view line, std::string_view source, int number)
        : m_line(line), m_source(source), m_number(number) {}

    [[noreturn]] void Fail(const std::string& what) const {
        ThrowLayoutError(m_source, m_number, what);
    }

    void SkipBlanks() {
        while (m_pos < m_line.size() && (m_line[m_pos] == ' ' || m_line[m_pos] == '\t'))
            ++m_pos;
    }
    bool AtEnd() {
        SkipBlanks();
        return m_pos == m_line.size();
    }
    bool Accept(char c) {
        SkipBlanks();
        if (m_pos < m_line.size() && m_line[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    void Expect(char c) {
        if (!Accept(c)) Fail(std::string("'") + c + "' expected");
    }
    void ExpectEnd() {
        if (!AtEnd()) Fail("unexpected text '" + std::string(m_line.substr(m_pos)) + "'");
    }

    // With dotted set, a '.' joins the name only when a name character may start after it, so
    // "Font.Name" reads as one name. "Font." stops before the dot and leaves it for the caller to
    // reject.
    std::string Identifier(bool dotted = false) {
        SkipBlanks();
        const size_t start = m_pos;
        if (m_pos >= m_line.size() || !IsIdentStart(m_line[m_pos])) Fail("name expected");
        for (;;) {
            while (m_pos < m_line.size() && IsIdentChar(m_line[m_pos]))
                ++m_pos;
            if (!dotted || m_pos + 1 >= m_line.size() || m_line[m_pos] != '.' ||
                !IsIdentStart(m_line[m_pos + 1]))
                break;
            ++m_pos;
        }
        return std::string(m_line.substr(start, m_pos - start));
    }

    // The first character picks the kind: a quote, '[', a minus or digit, and anything else. The
    // last case fails with "name expected" unless a name can start there. "[]" gives a set with no
    // items.
    LayoutValue Value() {
        SkipBlanks();
        if (m_pos >= m_line.size()) Fail("value expected");
        LayoutValue value;
        const char c = m_line[m_pos];
        if (c == '\'') {
            value.kind = LayoutValue::Kind::String;
            value.text = QuotedString();
        } else if (c == '[') {
            value.kind = LayoutValue::Kind::Set;
            ++m_pos;
            if (!Accept(']')) {
                do
                    value.items.push_back(Identifier());
                while (Accept(','));
                Expect(']');
            }
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            value.kind = LayoutValue::Kind::Integer;
            value.integer = Integer();
        } else {
            value.kind = LayoutValue::Kind::Identifier;
            value.text = Identifier();
        }
        return value;
    }

private:
    // A doubled quote inside the string stands for one quote, so 'a''b' reads as a'b. A line that
    // ends before the closing quote fails.
    std::string QuotedString() {
        std::string text;
        ++m_pos; // opening quote
        for (;;) {
            if (m_pos >= m_line.size()) Fail("string not closed");
            const char c = m_line[m_pos++];
            if (c != '\'') {
                text += c;
            } else if (m_pos < m_line.size() && m_line[m_pos] == '\'') {
                text += '\'';
                ++m_pos;
            } else {
                return text;
            }
        }
    }

    // The magnitude may reach 2147483648 so that -2147483648 fits; the positive value 2147483648
    // is refused at the range check. Stopping as soon as the bound is passed keeps any run of
    // digits from overflowing int64. "12ab" fails as malformed, while "12.5" reads 12 and leaves
    // ".5" for ExpectEnd to reject.
    int32_t Integer() {
        const bool negative = m_line[m_pos] == '-';
        if (negative) ++m_pos;
        if (m_pos >= m_line.size() || !std::isdigit(static_cast<unsigned char>(m_line[m_pos])))
            Fail("number expected");
        int64_t magnitude = 0;
        while (m_pos < m_line.size() && std::isdigit(static_cast<unsigned char>(m_line[m_pos]))) {
            magnitude = magnitude * 10 + (m_line[m_pos++] - '0');
            if (magnitude > int64_t(std::numeric_limits<int32_t>::max()) + 1)
                Fail("number out of range");
        }
        const int64_t value = negative ? -magnitude : magnitude;
        if (value > std::numeric_limits<int32_t>::max()) Fail("number out of range");
        if (m_pos < m_line.size() && IsIdentChar(m_line[m_pos])) Fail("malformed number");
        return static_cast<int32_t>(value);
    }

    std::string_view m_line;
    std::string_view m_source;
    int m_number;
    size_t m_pos = 0;
};

} // namespace

void ThrowLayoutError(std::string_view source, int line, const std::string& what) {
    throw ELayoutError(std::string(source) + " line " + std::to_string(line) + ": " + what);
}

LayoutObject ParseLayout(std::string_view text, std::string_view source) {
    if (text.size() > MaxLayoutSize) ThrowLayoutError(source, 1, "layout too large");

    LayoutObject root;
    std::vector<LayoutObject*> open; // the objects not yet ended, innermost last
    bool rootEnded = false;
    int number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // The position moves past the newline, so a final newline adds no empty line.
        pos = end + 1;
        ++number;
        // Removing one trailing CR lets CRLF text parse like LF text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        LineReader reader(line, source, number);
        // Blank lines are skipped before the other checks, so they may also follow the root's end.
        if (reader.AtEnd()) continue;
        if (line.find('\0') != std::string_view::npos) reader.Fail("NUL character");
        // Once the root has ended, only blank lines may come.
        if (rootEnded) reader.Fail("text after the last 'end'");

        // The first word is read dotted because property names may be dotted; "object" and "end"
        // are matched against the same word.
        const std::string word = reader.Identifier(true);
        if (word == "object") {
            LayoutObject object;
            object.line = number;
            object.name = reader.Identifier();
            reader.Expect(':');
            object.className = reader.Identifier();
            reader.ExpectEnd();
            // The stack is empty only before the first object, since any text after the root's end
            // has already failed.
            if (open.empty()) {
                root = std::move(object);
                open.push_back(&root);
            } else {
                // The stack holds the root too, so at most MaxLayoutDepth objects nest, the root
                // included.
                if (open.size() >= MaxLayoutDepth) reader.Fail("objects nested too deeply");
                auto& children = open.back()->children;
                children.push_back(std::move(object));
                open.push_back(&children.back());
            }
        } else if (word == "end") {
            reader.ExpectEnd();
            if (open.empty()) reader.Fail("'end' without 'object'");
            open.pop_back();
            rootEnded = open.empty();
        } else {
            if (open.empty()) reader.Fail("property outside an object");
            reader.Expect('=');
            LayoutProperty property{word, reader.Value(), number};
            reader.ExpectEnd();
            open.back()->properties.push_back(std::move(property));
        }
    }
    if (!rootEnded) ThrowLayoutError(source, number, open.empty() ? "no object" : "'end' missing");
    return root;
}
