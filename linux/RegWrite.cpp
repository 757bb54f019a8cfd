// The registry writer. What it writes follows Wine's server/registry.c: save_subkeys writes a key
// as "[path] SECONDS" and "#time=TICKS" (the key's last change: set_value touches the key it
// changes and no other), dump_value a REG_DWORD as "dword:%08x"; load_keys takes a line that
// starts (after blanks) with '[' for a key, '"' or '@' for a value and '#' for an option, and
// reads a hex value on over the lines that end in a backslash.

#include "linux/RegWrite.h"

#include "linux/RegFile.h"
#include "linux/Text.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace regwrite {

namespace {

constexpr uint64_t TicksPerSecond = 10000000;
// From 1601-01-01 to 1970-01-01 in ticks, as Wine counts it.
constexpr uint64_t Ticks1601To1970 = 86400ULL * (369 * 365 + 89) * TicksPerSecond;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

size_t FirstNonBlank(std::string_view text, size_t at = 0) {
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

// A value line as the loader reads it: its name and where its data begins, after the '='.
struct ParsedValue {
    std::string name;
    size_t nameEnd = 0; // just past the name's closing quote (or the '@')
    size_t data = 0;
};

bool ParseValueLine(std::string_view body, size_t first, ParsedValue& value) {
    size_t at = first + 1;
    value.name.clear();
    if (body[first] == '"' && !regfile::ReadEscaped(body, at, '"', value.name)) return false;
    value.nameEnd = at;
    at = FirstNonBlank(body, at);
    if (at >= body.size() || body[at] != '=') return false;
    value.data = FirstNonBlank(body, at + 1);
    return true;
}

std::string Hex(uint64_t number, int width) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llx", width, static_cast<unsigned long long>(number));
    return text;
}

} // namespace

uint64_t Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * TicksPerSecond +
           static_cast<uint64_t>(now.tv_nsec) / 100 + Ticks1601To1970;
}

Editor::Editor(std::vector<Target> targets, uint64_t stamp)
    : m_targets(std::move(targets)), m_found(m_targets.size()), m_placed(m_targets.size()) {
    for (Target& target : m_targets) {
        if (target.keyPath.starts_with('\\')) target.keyPath.erase(0, 1);
        std::string written;
        for (char c : target.keyPath)
            (written += c == '\\' ? "\\" : "") += c;
        m_written.push_back(written);
    }
    m_seconds = std::to_string(static_cast<unsigned>((stamp - Ticks1601To1970) / TicksPerSecond));
    // "%x%08x" of the two halves, as Wine prints it.
    m_time = "#time=" + Hex(stamp >> 32, 1) + Hex(stamp & 0xFFFFFFFF, 8);
}

std::string Editor::ValueLine(const std::string& before, uint32_t value) const {
    return before + "=dword:" + Hex(value, 8) + m_eol;
}

std::string Editor::Pending(bool lineEnded) {
    std::string text;
    if (m_needTime) text += m_time + m_eol;
    m_needTime = false;
    if (!m_placed[m_block]) {
        std::string quoted = "\"";
        for (char c : m_targets[m_block].valueName)
            (quoted += c == '\\' || c == '"' ? "\\" : "") += c;
        text += ValueLine(quoted + "\"", m_targets[m_block].value);
        m_placed[m_block] = true;
    }
    return text.empty() || lineEnded ? text : "\n" + text;
}

void Editor::EndBlock(uint64_t at, bool lineEnded, std::vector<Change>& changes) {
    if (m_block < 0) return;
    if (std::string text = Pending(lineEnded); !text.empty()) changes.push_back({at, 0, text});
    m_block = -1;
}

bool Editor::KeyIs(std::string_view body, size_t at, size_t target, size_t& close) const {
    // Told from the raw text as far as it is the path as Wine writes a plain one (each
    // backslash doubled): where it differs outside an escape, the path differs.
    const std::string& raw = m_written[target];
    const std::string_view line = body.substr(at);
    size_t k = 0;
    while (k < raw.size() && k < line.size() && text::Lower(line[k]) == text::Lower(raw[k]))
        ++k;
    if (k == raw.size() && k < line.size() && line[k] == ']') {
        close = at + k + 1;
        return true;
    }
    size_t backslashes = 0;
    while (backslashes < k && line[k - 1 - backslashes] == '\\')
        ++backslashes;
    if (backslashes % 2 == 0 && (k == line.size() || line[k] != '\\')) return false;
    std::string path;
    close = at;
    return regfile::ReadEscaped(body, close, ']', path) &&
           text::SameNoCase(path, m_targets[target].keyPath);
}

void Editor::Line(std::string_view line, uint64_t at, std::vector<Change>& changes) {
    std::string_view body = line;
    if (body.ends_with('\n')) body.remove_suffix(1);
    if (body.ends_with('\r')) body.remove_suffix(1);
    const std::string_view eol = line.substr(body.size());
    m_endsInLine = line.ends_with('\n');
    // A hex value goes on: its lines belong to it whatever they hold.
    if (m_continued) {
        m_continued = regfile::HexGoesOn(body, false);
        if (m_dropping) changes.push_back({at, line.size(), ""});
        return;
    }
    m_dropping = false;
    const size_t first = FirstNonBlank(body);
    const char kind = first < body.size() ? body[first] : '\0';
    // Outside the targets' keys only the first line of a hex value that goes on needs reading,
    // and such a line holds "hex" and a backslash.
    const bool isValueLine = kind == '"' || kind == '@';
    const bool mayGoOn = isValueLine && body.find("hex") != std::string_view::npos &&
                         body.find('\\') != std::string_view::npos;
    ParsedValue value;
    const bool isValue =
        isValueLine && (m_block >= 0 || mayGoOn) && ParseValueLine(body, first, value);
    if (isValue && mayGoOn) m_continued = regfile::HexGoesOn(body.substr(value.data), true);

    if (kind == '[') {
        EndBlock(at, true, changes);
        size_t close = 0;
        for (size_t t = 0; t < m_targets.size(); ++t) {
            if (!KeyIs(body, first + 1, t, close)) continue;
            m_block = static_cast<int>(t);
            m_found[t] = true;
            m_eol = eol.empty() ? "\n" : std::string(eol);
            // The stamp replaces the number after the ']' (or goes in there); the rest stays.
            size_t rest = FirstNonBlank(body, close);
            const size_t digits = rest;
            while (rest < body.size() && body[rest] >= '0' && body[rest] <= '9')
                ++rest;
            if (rest == digits) rest = close;
            changes.push_back({at, line.size(),
                               std::string(body.substr(0, close)) + " " + m_seconds +
                                   std::string(body.substr(rest)) + m_eol});
            m_needTime = true;
            break;
        }
        return;
    }
    if (m_block < 0) return;
    const Target& target = m_targets[m_block];
    const bool isTime = kind == '#' && body.substr(first).starts_with("#time=");
    if (isTime) {
        changes.push_back({at, line.size(), std::string(body.substr(0, first)) + m_time + m_eol});
        m_needTime = false;
        return;
    }
    if (m_needTime) {
        changes.push_back({at, 0, m_time + m_eol});
        m_needTime = false;
    }
    if (kind == '#') return;
    if (isValue && text::SameNoCase(value.name, target.valueName)) {
        // The name as it was written (Wine keeps the name a value was made with).
        changes.push_back(
            {at, line.size(), ValueLine(std::string(body.substr(0, value.nameEnd)), target.value)});
        m_placed[m_block] = true;
        m_dropping = m_continued;
        return;
    }
    const bool sortsAfter = isValue && regfile::File::NoCase()(target.valueName, value.name);
    // Another value before it in Wine's order: the new one comes later.
    if (isValue && !sortsAfter) return;
    // A value that sorts after it, or the end of the key's values (a blank line, a comment).
    if (!m_placed[m_block]) changes.push_back({at, 0, Pending(true)});
}

void Editor::End(uint64_t size, std::vector<Change>& changes) {
    EndBlock(size, m_endsInLine, changes);
}

Written Write(const std::string& path, const std::vector<Target>& targets, uint64_t stamp,
              const FileId& expected, const std::function<std::string()>& beforeRename,
              std::string& error) {
    Editor editor(targets, stamp);
    const auto Ready = [&]() -> std::string {
        const auto missing = std::find(editor.Found().begin(), editor.Found().end(), false);
        if (missing != editor.Found().end())
            return "no key " + targets[missing - editor.Found().begin()].keyPath + " in " + path +
                   " (it is not created)";
        return beforeRename ? beforeRename() : "";
    };
    const Written written = atomicfile::Replace(path, expected, editor, Ready, error);
    if (written == Written::Changed) error += " (did a Wine start?)";
    return written;
}

} // namespace regwrite
