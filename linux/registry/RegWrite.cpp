// The registry writer. What it writes follows Wine's server/registry.c: save_subkeys writes a key
// as "[path] SECONDS" and "#time=TICKS" (the key's last change: set_value touches the key it
// changes and no other), dump_value a REG_DWORD as "dword:%08x"; load_keys takes a line that
// starts (after blanks) with '[' for a key, '"' or '@' for a value and '#' for an option, and
// reads a hex value on over the lines that end in a backslash.

#include "linux/registry/RegWrite.h"

#include "linux/registry/RegFile.h"
#include "linux/files/Text.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace regwrite {

namespace {

using inputfile::Lines;

constexpr uint64_t TicksPerSecond = 10000000;
// From 1601-01-01 to 1970-01-01 in ticks, as Wine counts it.
constexpr uint64_t Ticks1601To1970 = 86400ULL * (369 * 365 + 89) * TicksPerSecond;

void SkipBlanks(Lines& in) {
    for (int c; (c = in.Peek()) == ' ' || (c >= '\t' && c <= '\r');)
        in.Skip();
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
        m_longestPath = std::max(m_longestPath, target.keyPath.size());
    }
    m_seconds = std::to_string(static_cast<unsigned>((stamp - Ticks1601To1970) / TicksPerSecond));
    // "%x%08x" of the two halves, as Wine prints it.
    m_time = "#time=" + Hex(stamp >> 32, 1) + Hex(stamp & 0xFFFFFFFF, 8);
}

std::string Editor::Pending(bool lineEnded) {
    std::string text;
    if (m_needTime) text += m_time + m_eol;
    m_needTime = false;
    if (!m_placed[m_block]) {
        std::string quoted = "\"";
        for (char c : m_targets[m_block].valueName)
            (quoted += c == '\\' || c == '"' ? "\\" : "") += c;
        text += quoted + "\"=dword:" + Hex(m_targets[m_block].value, 8) + m_eol;
        m_placed[m_block] = true;
    }
    return text.empty() || lineEnded ? text : "\n" + text;
}

void Editor::EndBlock(uint64_t at, bool lineEnded, std::vector<Change>& changes) {
    if (m_block < 0) return;
    if (std::string text = Pending(lineEnded); !text.empty()) changes.push_back({at, 0, text});
    m_block = -1;
}

void Editor::Line(Lines& in, std::vector<Change>& changes) {
    const uint64_t at = in.Start();
    // A hex value goes on: its lines belong to it whatever they hold.
    if (m_continued) {
        m_continued = regfile::HexGoesOn(in, false);
        if (m_dropping) Replace(at, in.End(), "", changes);
        m_endsInLine = !in.Eol().empty();
        return;
    }
    m_dropping = false;
    SkipBlanks(in);
    const uint64_t first = in.At();
    const int kind = in.Peek();
    // A value line: its name read as far as it tells the target's from another and where it sorts
    // (in a target's block; elsewhere only passed), then whether it is a hex value that goes on.
    std::string name;
    uint64_t nameEnd = 0;
    bool isValue = false;
    if (kind == '"' || kind == '@') {
        in.Skip();
        const size_t limit = m_block < 0 ? 0 : m_targets[m_block].valueName.size() + 1;
        if (kind == '@' || regfile::ReadEscaped(in, '"', name, limit)) {
            nameEnd = in.At();
            SkipBlanks(in);
            isValue = in.Take("=");
        }
        if (isValue) {
            SkipBlanks(in);
            m_continued = regfile::HexGoesOn(in, true);
        }
    } else if (kind == '[') {
        in.Skip();
        KeyLine(in, at, changes);
    }
    if (m_block >= 0 && kind != '[')
        BlockLine(in, at, first, kind, isValue ? &name : nullptr, nameEnd, changes);
    m_endsInLine = !in.Eol().empty();
}

void Editor::KeyLine(Lines& in, uint64_t at, std::vector<Change>& changes) {
    EndBlock(at, true, changes);
    std::string path;
    if (!regfile::ReadEscaped(in, ']', path, m_longestPath + 1)) return;
    const uint64_t close = in.At();
    for (size_t t = 0; t < m_targets.size(); ++t) {
        if (!text::SameNoCase(path, m_targets[t].keyPath)) continue;
        m_block = static_cast<int>(t);
        m_found[t] = true;
        // The stamp replaces the number after the ']' (or goes in there); the rest stays.
        SkipBlanks(in);
        const uint64_t digits = in.At();
        while (in.Peek() >= '0' && in.Peek() <= '9')
            in.Skip();
        const uint64_t rest = in.At() == digits ? close : in.At();
        const std::string_view eol = in.Eol();
        m_eol = eol.empty() ? "\n" : std::string(eol);
        changes.push_back({at + close, rest - close, " " + m_seconds});
        if (eol.empty()) changes.push_back({in.End(), 0, m_eol});
        m_needTime = true;
        return;
    }
}

void Editor::BlockLine(Lines& in, uint64_t at, uint64_t first, int kind, const std::string* name,
                       uint64_t nameEnd, std::vector<Change>& changes) {
    const Target& target = m_targets[m_block];
    if (kind == '#' && in.Take("#time=")) {
        Replace(at + first, in.End(), m_time + m_eol, changes);
        m_needTime = false;
        return;
    }
    if (m_needTime) {
        changes.push_back({at, 0, m_time + m_eol});
        m_needTime = false;
    }
    if (kind == '#') return;
    if (name && text::SameNoCase(*name, target.valueName)) {
        // The name as it was written (Wine keeps the name a value was made with).
        Replace(at + nameEnd, in.End(), "=dword:" + Hex(target.value, 8) + m_eol, changes);
        m_placed[m_block] = true;
        m_dropping = m_continued;
        return;
    }
    const bool sortsAfter = name && regfile::File::NoCase()(target.valueName, *name);
    // Another value before it in Wine's order: the new one comes later.
    if (name && !sortsAfter) return;
    // A value that sorts after it, or the end of the key's values (a blank line, a comment).
    if (!m_placed[m_block]) changes.push_back({at, 0, Pending(true)});
}

void Editor::Replace(uint64_t from, uint64_t to, std::string text, std::vector<Change>& changes) {
    // A value's lines go as one change, however many there are.
    if (text.empty() && !changes.empty() && changes.back().from + changes.back().length == from)
        changes.back().length += to - from;
    else
        changes.push_back({from, to - from, std::move(text)});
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
