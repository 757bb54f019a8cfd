/*
 * Turns found prefixes into what the list shows: a text block per prefix for people, or one JSON
 * object per prefix. Entry g of a prefix's games is reported under GameNames[g]. The Wine reported
 * comes from ChooseWine with the search path, except for the Umu kind, which has its own text and
 * JSON form.
 */
#include "linux/List.h"

#include "linux/Ask.h"
#include "linux/Launch.h"
#include "linux/Programs.h"
#include "linux/start/Umu.h"

#include <iostream>

const char* const GameNames[2] = {"Age of Empires II: Age of Kings",
                                  "Age of Empires II: The Conquerors Expansion"};

namespace {

WineToUse WineOf(const WineChoice& wine) {
    return ChooseWine(wine, SearchPath());
}

// What the launcher names, in JSON: its program, "system", or null when it names none.
nlohmann::ordered_json JsonNamed(const WineChoice& wine) {
    // An explicitly named program takes precedence over the choice's kind.
    if (!wine.named.empty()) return wine.named;
    switch (wine.kind) {
    case WineChoice::Kind::Unnamed: return nullptr;
    case WineChoice::Kind::System: return "system";
    case WineChoice::Kind::Umu:
        return wine.name.empty() ? nullptr : nlohmann::ordered_json(wine.name);
    // Any other kind reports its program.
    default: return wine.program;
    }
}

} // namespace

// A missing key reads "not installed here", and a key without a speed gives its error. A speed
// outside 1 to 160 also shows the clamped value: 0 gives "0 (shown as 1)", and 200 gives "200
// (shown as 160)".
std::string StateText(const regfile::SpeedState& state) {
    if (!state.keyFound) return "not installed here";
    if (!state.speed) return state.error;
    std::string text = std::to_string(*state.speed);
    const int shown = *state.speed < 1 ? 1 : *state.speed > 160 ? 160 : *state.speed;
    if (shown != *state.speed) text += " (shown as " + std::to_string(shown) + ")";
    return text;
}

std::string WineText(const WineChoice& wine) {
    if (wine.kind == WineChoice::Kind::Umu) return start::UmuText(wine);
    const WineToUse use = WineOf(wine);
    const bool proton = wine.kind == WineChoice::Kind::Proton;
    // When the launcher's own Wine is used, the text names it: "Wine /path" or "Proton /path".
    if (use.launchers) return (proton ? "Proton " : "Wine ") + use.program;
    const std::string system =
        use.program.empty() ? "no Wine found" : "the system's Wine " + use.program;
    if (use.missing.empty()) return system;
    // When the launcher names a Wine that is not installed, the text names it and adds the
    // fallback, as in "Proton X (not installed; the system's Wine /usr/bin/wine)".
    return (proton ? "Proton " : "Wine ") + wine.program + " (not installed; " + system + ")";
}

std::string DamageText(const Prefix& prefix) {
    std::string text;
    for (const auto& [file, line] : prefix.damaged)
        text += (text.empty() ? "" : ", ") + file + " damaged at line " + std::to_string(line);
    return text;
}

nlohmann::ordered_json JsonPrefix(const Prefix& p) {
    nlohmann::ordered_json games = nlohmann::ordered_json::array();
    for (size_t g = 0; g < p.games.size(); ++g) {
        const regfile::SpeedState& s = p.games[g];
        // error is set only for an installed game without a speed; otherwise it is null, as speed
        // is when there is none.
        const bool error = s.keyFound && !s.speed;
        games.push_back({{"name", GameNames[g]},
                         {"installed", s.keyFound},
                         {"speed", s.speed ? nlohmann::ordered_json(*s.speed) : nullptr},
                         {"error", error ? nlohmann::ordered_json(s.error) : nullptr}});
    }
    nlohmann::ordered_json wine, installed;
    if (p.wine.kind == WineChoice::Kind::Umu) {
        // umu-run picks the Proton: the one it is told to run, as PROTONPATH names it.
        wine = "umu-run:" + (p.wine.protonPath.empty() ? p.wine.name : p.wine.protonPath);
        // For Umu, the Wine counts as installed when no note was recorded.
        installed = p.wine.note.empty();
    } else {
        const WineToUse use = WineOf(p.wine);
        wine = use.program.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(use.program);
        // For every other kind, the Wine counts as installed unless ChooseWine reports the
        // launcher's choice as missing.
        installed = use.missing.empty();
    }
    return {
        {"number", p.number},          {"path", p.path},       {"arch", p.arch},
        {"origin", p.origin},          {"wine", wine},         {"wine_named", JsonNamed(p.wine)},
        {"wine_installed", installed}, {"damaged", p.damaged}, {"games", games}};
}

// One prefix an object a line. A folder name that is not UTF-8 (a Linux file name may be any
// bytes) cannot be written in JSON: its bad bytes become U+FFFD, and that is said.
void PrintJson(const std::vector<const Prefix*>& prefixes) {
    std::cout << "[";
    for (size_t i = 0; i < prefixes.size(); ++i) {
        const nlohmann::ordered_json object = JsonPrefix(*prefixes[i]);
        std::string line;
        try {
            // The strict handler throws type_error on invalid UTF-8, so that prefix is dumped
            // again with replacement characters.
            line = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
        } catch (const nlohmann::ordered_json::type_error&) {
            line = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
            ask::Say("warning: prefix " + std::to_string(prefixes[i]->number) +
                     " has bytes that are not UTF-8 in its path, origin or Wine; in JSON each is "
                     "U+FFFD");
        }
        // The first object is preceded by a newline and a space, and each later one by a comma,
        // newline and space, giving "[\n {...},\n {...}\n]".
        std::cout << (i ? ",\n " : "\n ") << line;
    }
    std::cout << "\n]\n";
}

void PrintList(std::ostream& out, const std::vector<const Prefix*>& prefixes) {
    for (const Prefix* p : prefixes) {
        // An unknown architecture prints as "?".
        out << p->number << ". " << p->path << "\n   " << (p->arch.empty() ? "?" : p->arch) << ", "
            << p->origin << ", " << WineText(p->wine) << "\n";
        if (!p->damaged.empty()) out << "   " << DamageText(*p) << "\n";
        for (size_t g = 0; g < p->games.size(); ++g)
            out << "   " << GameNames[g] << ": " << StateText(p->games[g]) << "\n";
    }
}
