#include "linux/List.h"

#include "linux/Ask.h"
#include "linux/places/Files.h"

#include <iostream>

const char* const GameNames[2] = {"Age of Empires II: Age of Kings",
                                  "Age of Empires II: The Conquerors Expansion"};

namespace {

bool Installed(const WineChoice& wine) {
    return wine.kind == WineChoice::Kind::Unnamed || wine.kind == WineChoice::Kind::System ||
           Exists(wine.program);
}

std::string JsonWine(const WineChoice& wine) {
    return wine.kind == WineChoice::Kind::System ? "system" : wine.program;
}

} // namespace

std::string StateText(const regfile::SpeedState& state) {
    if (!state.speed) return state.error;
    std::string text = std::to_string(*state.speed);
    const int shown = *state.speed < 1 ? 1 : *state.speed > 160 ? 160 : *state.speed;
    if (shown != *state.speed) text += " (shown as " + std::to_string(shown) + ")";
    return text;
}

std::string WineText(const WineChoice& wine) {
    std::string text;
    switch (wine.kind) {
    case WineChoice::Kind::Unnamed: return "";
    case WineChoice::Kind::System: return "the system's Wine";
    case WineChoice::Kind::Wine: text = "Wine " + wine.program; break;
    case WineChoice::Kind::Proton: text = "Proton " + wine.program; break;
    }
    return Installed(wine) ? text : text + " (not installed)";
}

nlohmann::ordered_json JsonPrefix(const Prefix& p) {
    nlohmann::ordered_json games = nlohmann::ordered_json::array();
    for (size_t g = 0; g < p.games.size(); ++g) {
        const regfile::SpeedState& s = p.games[g];
        games.push_back({{"name", GameNames[g]},
                         {"speed", s.speed ? nlohmann::ordered_json(*s.speed) : nullptr},
                         {"error", s.speed ? nullptr : nlohmann::ordered_json(s.error)}});
    }
    return {{"number", p.number}, {"path", p.path},           {"arch", p.arch},
            {"origin", p.origin}, {"wine", JsonWine(p.wine)}, {"wine_installed", Installed(p.wine)},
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
            line = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
        } catch (const nlohmann::ordered_json::type_error&) {
            line = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
            ask::Say("warning: prefix " + std::to_string(prefixes[i]->number) +
                     " has bytes that are not UTF-8 in its path, origin or Wine; in JSON each is "
                     "U+FFFD");
        }
        std::cout << (i ? ",\n " : "\n ") << line;
    }
    std::cout << "\n]\n";
}

void PrintList(std::ostream& out, const std::vector<const Prefix*>& prefixes) {
    for (const Prefix* p : prefixes) {
        out << p->number << ". " << p->path << "\n   " << (p->arch.empty() ? "?" : p->arch) << ", "
            << p->origin;
        const std::string wine = WineText(p->wine);
        if (!wine.empty()) out << ", " << wine;
        out << "\n";
        for (size_t g = 0; g < p->games.size(); ++g)
            out << "   " << GameNames[g] << ": " << StateText(p->games[g]) << "\n";
    }
}
