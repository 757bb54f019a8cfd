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
    : m_targets(std::move(targets)), m_found(m_targets.size()), m_value(m_targets.size()),
      m_place(m_targets.size()) {
    for (Target& target : m_targets) {
        target.keyPath = regfile::KeyPath(target.keyPath);
        m_longestPath = std::max(m_longestPath, target.keyPath.size());
    }
    m_seconds = std::to_string(static_cast<unsigned>((stamp - Ticks1601To1970) / TicksPerSecond));
    // "%x%08x" of the two halves, as Wine prints it.
    m_time = "#time=" + Hex(stamp >> 32, 1) + Hex(stamp & 0xFFFFFFFF, 8);
}

void Editor::EndBlock() {
    if (m_block >= 0 && m_needTime) m_stamps.push_back({m_timeAt, 0, m_time + m_eol});
    m_block = -1;
    m_needTime = false;
}

void Editor::Line(Lines& in, std::vector<Change>&) {
    const uint64_t at = in.Start();
    // A hex value goes on: its lines belong to it whatever they hold.
    if (m_continued) {
        m_continued = regfile::HexGoesOn(in, false);
        if (m_dropping) m_value[m_block]->length = in.End() - m_value[m_block]->from;
        if (m_before) m_place[m_block] = {in.End(), !in.Eol().empty(), m_eol};
        return;
    }
    m_dropping = m_before = false;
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
        KeyLine(in, at);
    }
    if (m_block >= 0 && kind != '[')
        BlockLine(in, at, first, kind, isValue ? &name : nullptr, nameEnd);
}

void Editor::KeyLine(Lines& in, uint64_t at) {
    EndBlock();
    std::string path;
    if (!regfile::ReadKeyPath(in, path, m_longestPath + 1)) return;
    const uint64_t close = in.At();
    for (size_t t = 0; t < m_targets.size(); ++t) {
        if (!text::SameNoCase(path, m_targets[t].keyPath)) continue;
        m_block = static_cast<int>(t);
        const bool first = !m_found[t];
        m_found[t] = true;
        m_sorted = false;
        // The stamp replaces the number after the ']' (or goes in there); the rest stays.
        SkipBlanks(in);
        const uint64_t digits = in.At();
        while (in.Peek() >= '0' && in.Peek() <= '9')
            in.Skip();
        const uint64_t rest = in.At() == digits ? close : in.At();
        const std::string_view eol = in.Eol();
        m_eol = eol.empty() ? "\n" : std::string(eol);
        bool ended = !eol.empty();
        if (first) {
            m_stamps.push_back({at + close, rest - close, " " + m_seconds});
            if (eol.empty()) m_stamps.push_back({in.End(), 0, m_eol});
            ended = true;
            m_needTime = true;
            m_timeAt = in.End();
        }
        m_place[t] = {in.End(), ended, m_eol};
        return;
    }
}

void Editor::BlockLine(Lines& in, uint64_t at, uint64_t first, int kind, const std::string* name,
                       uint64_t nameEnd) {
    const Target& target = m_targets[m_block];
    if (kind == '#') {
        // The first "#time=" of the first block is the key's time to Wine.
        if (m_needTime && in.Take("#time=")) {
            m_stamps.push_back({at + first, in.End() - (at + first), m_time + m_eol});
            m_needTime = false;
        }
        if (!m_sorted) m_place[m_block] = {in.End(), !in.Eol().empty(), m_eol};
        return;
    }
    if (!name) return; // a comment, a blank line: passed by
    if (text::SameNoCase(*name, target.valueName)) {
        // The name as it was written (Wine keeps the name a value was made with).
        m_value[m_block] = Change{at + nameEnd, in.End() - (at + nameEnd),
                                  "=dword:" + Hex(target.value, 8) + m_eol};
        m_dropping = m_continued;
        m_sorted = true;
        return;
    }
    if (regfile::File::NoCase()(target.valueName, *name)) {
        m_sorted = true; // sorts after it: the new one goes before
    } else if (!m_sorted) {
        m_place[m_block] = {in.End(), !in.Eol().empty(), m_eol};
        m_before = m_continued;
    }
}

void Editor::End(uint64_t, std::vector<Change>& changes) {
    EndBlock();
    changes = std::move(m_stamps);
    for (size_t t = 0; t < m_targets.size(); ++t) {
        if (!m_found[t]) continue;
        if (m_value[t]) {
            changes.push_back(*m_value[t]);
            continue;
        }
        const Place& place = m_place[t];
        std::string quoted = "\"";
        for (char c : m_targets[t].valueName)
            (quoted += c == '\\' || c == '"' ? "\\" : "") += c;
        changes.push_back({place.at, 0,
                           (place.lineEnded ? "" : "\n") + quoted +
                               "\"=dword:" + Hex(m_targets[t].value, 8) + place.eol});
    }
    // In order; of two at one offset, a stamp's goes first.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.from < b.from; });
}

Written Write(const std::string& path, const std::vector<Target>& targets, uint64_t stamp,
              const FileId& expected, const std::function<std::string()>& beforeRename,
              std::string& error, const atomicfile::Lock* held,
              const std::vector<inputfile::Stretch>* keyBlocks) {
    Editor editor(targets, stamp);
    const auto Ready = [&]() -> std::string {
        const auto missing = std::find(editor.Found().begin(), editor.Found().end(), false);
        if (missing != editor.Found().end())
            return "no key " + targets[missing - editor.Found().begin()].keyPath + " in " + path +
                   " (it is not created)";
        return beforeRename ? beforeRename() : "";
    };
    const Written written = atomicfile::Replace(path, expected, editor, Ready, error,
                                                atomicfile::LockWait, held, keyBlocks);
    if (written == Written::Changed) error += " (did a Wine start?)";
    return written;
}

} // namespace regwrite
