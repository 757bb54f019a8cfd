/*
 * Turns Prefix records into the lines of --list and into JSON objects. WineOf resolves a prefix's
 * Wine against $PATH each time a line or object is built. PrintList and JsonPrefix walk a prefix's
 * games in step with GameTable::Games, index for index.
 */
#include "linux/commands/PrefixText.h"

#include "linux/commands/Ask.h"
#include "linux/files/Programs.h"
#include "linux/files/Text.h"
#include "linux/wine/WineToUse.h"
#include "store/GameTable.h"

#include <algorithm>
#include <iostream>

namespace {

wine::WineToUse WineOf(const WineChoice& wine) {
    return wine::ChooseWine(wine, SearchPath());
}

nlohmann::ordered_json OrNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

// What the launcher names, in JSON: its program, "system", or null when it names none.
nlohmann::ordered_json JsonNamed(const WineChoice& wine) {
    // A program the launcher names wins over the kind; a Umu choice with no name, like Unnamed,
    // becomes null.
    if (!wine.named.empty()) return wine.named;
    switch (wine.kind) {
    case WineChoice::Kind::Unnamed: return nullptr;
    case WineChoice::Kind::System: return "system";
    case WineChoice::Kind::Umu:
        return wine.name.empty() ? nullptr : nlohmann::ordered_json(wine.name);
    default: return wine.program;
    }
}

} // namespace

std::string StateText(const regfile::SpeedState& state) {
    if (!state.keyFound) return "not installed here";
    if (!state.speed) return state.error;
    std::string text = std::to_string(*state.speed);
    // An out-of-range speed keeps its own number and adds what is shown: a speed above MaxSpeed
    // reads "N (shown as MaxSpeed)".
    const int32_t shown = std::clamp(*state.speed, GameTable::MinSpeed, GameTable::MaxSpeed);
    if (shown != *state.speed) text += " (shown as " + std::to_string(shown) + ")";
    return text;
}

std::string WineText(const WineChoice& wine) {
    return wine::WineText(wine, WineOf(wine));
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
        // error is set only for a key that is there but gives no speed; a game not installed has a
        // null error.
        const bool error = s.keyFound && !s.speed;
        games.push_back({{"name", GameTable::Games[g].name},
                         {"installed", s.keyFound},
                         {"speed", s.speed ? nlohmann::ordered_json(*s.speed) : nullptr},
                         {"error", error ? nlohmann::ordered_json(s.error) : nullptr}});
    }
    // Resolved once here for both the wine and the proton fields.
    const wine::WineToUse use = WineOf(p.wine);
    return {{"number", p.number},
            {"path", p.path},
            {"arch", p.arch},
            {"origin", p.origin},
            {"wine", OrNull(use.program)},
            {"proton", OrNull(use.proton)},
            {"wine_named", JsonNamed(p.wine)},
            {"wine_installed", use.installed},
            {"damaged", p.damaged},
            {"games", games}};
}

// One prefix an object a line. A folder name that is not UTF-8 (a Linux file name may be any
// bytes) cannot be written in JSON: its bad bytes become U+FFFD, and that is said.
void PrintJson(const std::vector<const Prefix*>& prefixes) {
    std::cout << "[";
    for (size_t i = 0; i < prefixes.size(); ++i) {
        const nlohmann::ordered_json object = JsonPrefix(*prefixes[i]);
        std::string line;
        try {
            // The strict handler throws type_error on bytes that are not UTF-8; the catch dumps
            // again with replacement and says which prefix it was.
            line = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
        } catch (const nlohmann::ordered_json::type_error&) {
            line = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
            ask::Say("warning: prefix " + std::to_string(prefixes[i]->number) +
                     " has bytes that are not UTF-8 in its path, origin or Wine; in JSON each is "
                     "U+FFFD");
        }
        // The first object follows "[" on a new line, each later one a comma and a new line; with
        // no prefixes the output is "[", a newline and "]".
        std::cout << (i ? ",\n " : "\n ") << line;
    }
    std::cout << "\n]\n";
}

void PrintList(std::ostream& out, const std::vector<const Prefix*>& prefixes) {
    for (const Prefix* p : prefixes) {
        // Names from the disk and launchers' files, quoted: none may move the cursor or add a line.
        out << p->number << ". " << text::Shown(p->path) << "\n   "
            << (p->arch.empty() ? "?" : p->arch) << ", "
            << text::Shown(p->origin + ", " + WineText(p->wine)) << "\n";
        // The damage line appears only for a prefix with a damaged file.
        if (!p->damaged.empty()) out << "   " << DamageText(*p) << "\n";
        // One line for each game state in the prefix, named from GameTable::Games at the same
        // index.
        for (size_t g = 0; g < p->games.size(); ++g)
            out << "   " << GameTable::Games[g].name << ": " << text::Shown(StateText(p->games[g]))
                << "\n";
    }
}
