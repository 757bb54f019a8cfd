#include "linux/files/Vdf.h"

#include "linux/files/InputFile.h"
#include "linux/files/Text.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace vdf {

namespace {

// Steam's own files nest a few levels (config.vdf some eight); deeper input is a fault, which
// also bounds the recursion of the readers and of a Node's destructor.
constexpr int MaxDepth = inputfile::MaxDepth;

// What stops a parse at a limit, as the reason for people.
std::string TooMany() {
    return "more than " + std::to_string(MaxEntries) + " entries";
}

// The text form's tokens: a string (quoted or not), '{', '}', a conditional ([$WIN32]), the end,
// or a fault (a quoted string that the input ends inside).
class Tokens {
public:
    enum class Kind { String, Open, Close, Conditional, End, Fault };
    struct Token {
        Kind kind;
        std::string text;
    };

    explicit Tokens(std::string_view text) : m_text(text) {
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF") m_at = 3; // a UTF-8 byte order mark
    }

    const Token& Peek() {
        if (!m_peeked) {
            m_next = Read();
            m_peeked = true;
        }
        return m_next;
    }
    Token Next() {
        Peek();
        m_peeked = false;
        return std::move(m_next);
    }

private:
    static bool Space(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    }

    // Skips white space and // comments.
    void Skip() {
        while (m_at < m_text.size()) {
            if (Space(m_text[m_at])) {
                ++m_at;
            } else if (m_text.compare(m_at, 2, "//") == 0) {
                const size_t end = m_text.find('\n', m_at);
                m_at = end == std::string_view::npos ? m_text.size() : end + 1;
            } else {
                break;
            }
        }
    }

    Token Read() {
        Skip();
        if (m_at >= m_text.size()) return {Kind::End, {}};
        const char c = m_text[m_at];
        if (c == '{') return ++m_at, Token{Kind::Open, {}};
        if (c == '}') return ++m_at, Token{Kind::Close, {}};
        if (c == '"') return Quoted();
        if (c == '[') { // a conditional runs to its ']' on the same line
            const size_t end = m_text.find_first_of("]\n", m_at);
            Token token{Kind::Conditional, std::string(m_text.substr(m_at, end - m_at))};
            m_at =
                end == std::string_view::npos ? m_text.size() : end + (m_text[end] == ']' ? 1 : 0);
            return token;
        }
        const size_t start = m_at;
        while (m_at < m_text.size() && !Space(m_text[m_at]) && m_text[m_at] != '"' &&
               m_text[m_at] != '{' && m_text[m_at] != '}')
            ++m_at;
        return {Kind::String, std::string(m_text.substr(start, m_at - start))};
    }

    // A quoted string with Valve's escapes: \\ \" \n \t; any other backslash stays as written.
    Token Quoted() {
        Token token{Kind::String, {}};
        for (size_t i = m_at + 1; i < m_text.size(); ++i) {
            const char c = m_text[i];
            if (c == '"') {
                m_at = i + 1;
                return token;
            }
            if (c == '\\' && i + 1 < m_text.size()) {
                const char e = m_text[i + 1];
                const char* out = e == '\\'  ? "\\"
                                  : e == '"' ? "\""
                                  : e == 'n' ? "\n"
                                  : e == 't' ? "\t"
                                             : nullptr;
                if (out) {
                    token.text += out;
                    ++i;
                    continue;
                }
            }
            token.text += c;
        }
        m_at = m_text.size();
        return {Kind::Fault, {}};
    }

    std::string_view m_text;
    size_t m_at = 0;
    Token m_next{Kind::End, {}};
    bool m_peeked = false;
};

class TextParser {
public:
    explicit TextParser(std::string_view text) : m_tokens(text) {}

    // Reads entries into section until its '}' (or, for the root, the end); false at a fault,
    // after which nothing more is read.
    bool Entries(Node& section, int depth) {
        using Kind = Tokens::Kind;
        for (;;) {
            Tokens::Token key = m_tokens.Next();
            switch (key.kind) {
            case Kind::End: return depth == 0; // a section the input ends inside keeps its entries
            case Kind::Close: return depth > 0;
            case Kind::Conditional: continue;
            case Kind::Open:
            case Kind::Fault: return false;
            case Kind::String: break;
            }
            Tokens::Token value = m_tokens.Next();
            while (value.kind == Kind::Conditional)
                value = m_tokens.Next();
            if (++entries > MaxEntries) {
                overLimit = TooMany();
                return false;
            }
            if (value.kind == Kind::String) {
                // Every condition is taken as true: Steam writes none in the files read here.
                if (m_tokens.Peek().kind == Kind::Conditional) m_tokens.Next();
                section.children.emplace_back(std::move(key.text), Node());
                section.children.back().second.value = std::move(value.text);
            } else if (value.kind == Kind::Open && depth + 1 < MaxDepth) {
                section.children.emplace_back(std::move(key.text), Node());
                if (!Entries(section.children.back().second, depth + 1)) return false;
            } else {
                if (value.kind == Kind::Open) overLimit = inputfile::TooDeep();
                return false; // a key without a value, or nesting too deep
            }
        }
    }

    std::string overLimit; // why a limit stopped the parse
    size_t entries = 0;

private:
    Tokens m_tokens;
};

class BinaryParser {
public:
    explicit BinaryParser(std::string_view data) : m_data(data) {}

    // Reads entries into section until its end byte; false at a fault (truncated input, an
    // unknown type), after which nothing more is read.
    bool Entries(Node& section, int depth) {
        for (;;) {
            if (m_at >= m_data.size()) return false;
            const uint8_t type = uint8_t(m_data[m_at++]);
            if (type == 0x08 || type == 0x0B) return true; // 0x0B: the alternate end
            std::string key;
            if (!CString(key)) return false;
            if (++entries > MaxEntries) {
                overLimit = TooMany();
                return false;
            }
            Node node;
            switch (type) {
            case 0x00: // a section
                if (depth + 1 >= MaxDepth) {
                    overLimit = inputfile::TooDeep();
                    return false;
                }
                section.children.emplace_back(std::move(key), Node());
                if (!Entries(section.children.back().second, depth + 1)) return false;
                continue;
            case 0x01: // a string
                if (!CString(node.value)) return false;
                break;
            case 0x02: // int32
                if (!Number<int32_t>(node.value)) return false;
                break;
            case 0x03: { // float32
                uint32_t bits;
                if (!Bytes(&bits, 4)) return false;
                float f;
                std::memcpy(&f, &bits, 4);
                char text[32];
                node.value.assign(text, std::to_chars(text, text + sizeof text, f).ptr);
                break;
            }
            case 0x04: // a pointer
            case 0x06: // a colour
                if (!Number<uint32_t>(node.value)) return false;
                break;
            case 0x07: // uint64
                if (!Number<uint64_t>(node.value)) return false;
                break;
            case 0x0A: // int64
                if (!Number<int64_t>(node.value)) return false;
                break;
            default: // 0x05 (a wide string) and unknown types: their size is not known
                return false;
            }
            section.children.emplace_back(std::move(key), std::move(node));
        }
    }

    std::string overLimit; // why a limit stopped the parse
    size_t entries = 0;

private:
    bool CString(std::string& out) {
        const size_t end = m_data.find('\0', m_at);
        if (end == std::string_view::npos) return false;
        out.assign(m_data.substr(m_at, end - m_at));
        m_at = end + 1;
        return true;
    }

    bool Bytes(void* out, size_t size) {
        if (m_data.size() - m_at < size) return false;
        // Little-endian whatever the host's order.
        uint8_t bytes[8];
        std::memcpy(bytes, m_data.data() + m_at, size);
        uint64_t value = 0;
        for (size_t i = size; i-- > 0;)
            value = value << 8 | bytes[i];
        if (size == 4) {
            const uint32_t v32 = uint32_t(value);
            std::memcpy(out, &v32, 4);
        } else {
            std::memcpy(out, &value, 8);
        }
        m_at += size;
        return true;
    }

    template <class T> bool Number(std::string& out) {
        T value;
        if (!Bytes(&value, sizeof value)) return false;
        char text[24];
        out.assign(text, std::to_chars(text, text + sizeof text, value).ptr);
        return true;
    }

    std::string_view m_data;
    size_t m_at = 0;
};

} // namespace

const Node* Node::Find(std::string_view key) const {
    for (const auto& [name, node] : children)
        if (text::SameNoCase(name, key)) return &node;
    return nullptr;
}

std::string Node::Get(std::string_view key) const {
    const Node* node = Find(key);
    return node && node->children.empty() ? node->value : std::string();
}

Node ParseText(std::string_view text, std::string* overLimit) {
    Node root;
    TextParser parser(text);
    parser.Entries(root, 0);
    if (overLimit) *overLimit = std::move(parser.overLimit);
    return root;
}

Node ParseBinary(std::string_view data, std::string* overLimit) {
    Node root;
    BinaryParser parser(data);
    parser.Entries(root, 0);
    if (overLimit) *overLimit = std::move(parser.overLimit);
    return root;
}

} // namespace vdf
