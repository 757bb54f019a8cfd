// quorvel-wine: finds the Wine prefixes that hold Age of Empires II's speed settings and starts
// Quorvel in the right one, with the right exe and the way that prefix's launcher starts it. It
// reads prefixes and never writes to one.

#include "linux/Ask.h"
#include "linux/Launch.h"
#include "linux/Prefixes.h"
#include "linux/Set.h"
#include "linux/places/Files.h"

#include <getopt.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "unknown"
#endif

extern char** environ;

namespace {

enum ExitCode { Done = 0, NothingFound = 1, Usage = 2, Refused = 3 };

const char* const Help = R"(Usage: quorvel-wine [OPTION]... [N | PREFIX]
Finds the Wine prefixes that hold the game speed of Age of Empires II (Age of Kings, The
Conquerors) and starts Quorvel in one of them: the exe of the prefix's architecture, the way the
prefix's launcher starts it (a Lutris or Bottles runner, Heroic's Wine, a Steam game's Proton in
Steam's runtime), else with the system's wine.

N is a prefix's number in --list (the same with or without --all); PREFIX is its folder.
Without N or PREFIX: one prefix holds a game: Quorvel starts there; several: you choose (at the
terminal, or in a dialog without one); none: it says where it looked.

  --list          list the prefixes that hold either game, with their number, path,
                  architecture, where they were found, their Wine and both games' speeds
  --all           with --list: also the prefixes without the games
  --json          with --list: the same as JSON, for scripts
  --search=DIR    also look at DIR and the prefixes in it (may be repeated)
  --wine=PATH     start with this wine program
  --allow-update  start even when that Wine would first update the prefix, without asking
  -h, --help      this text
  --version       the version

It looks, in this order, at $WINEPREFIX, ~/.wine*, winetricks, Lutris (also its Flatpak),
Heroic (also its Flatpak), Bottles (also its Flatpak), umu-launcher, Faugus, PortProton,
PlayOnLinux, CrossOver, every Steam library's Proton prefixes (also Steam's Flatpak and Snap),
~/Games and the --search folders. The speeds shown are those in the prefix's user.reg as Wine
last saved it: a Wine that is running in that prefix may hold a newer value until it exits.

Exit status: 0 listed; 1 no prefix found; 2 usage error; 3 refused or cancelled (the update
question answered no, or not asked without a terminal or dialog). Once Quorvel runs, the status
is Wine's.
)";

const char* const GameNames[] = {"Age of Empires II: Age of Kings",
                                 "Age of Empires II: The Conquerors Expansion"};

void Say(const std::string& line) {
    std::cerr << "quorvel-wine: " << line << "\n";
}

std::string StateText(const regfile::SpeedState& state) {
    if (!state.speed) return state.error;
    std::string text = std::to_string(*state.speed);
    const int shown = *state.speed < 1 ? 1 : *state.speed > 160 ? 160 : *state.speed;
    if (shown != *state.speed) text += " (shown as " + std::to_string(shown) + ")";
    return text;
}

bool Installed(const WineChoice& wine) {
    return wine.kind == WineChoice::Kind::Unnamed || wine.kind == WineChoice::Kind::System ||
           Exists(wine.program);
}

// How the list names a prefix's Wine: "" when its launcher names none.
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

std::string JsonWine(const WineChoice& wine) {
    return wine.kind == WineChoice::Kind::System ? "system" : wine.program;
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
            Say("warning: prefix " + std::to_string(prefixes[i]->number) +
                " has bytes that are not UTF-8 in its path, origin or Wine; in JSON each is "
                "U+FFFD");
        }
        std::cout << (i ? ",\n " : "\n ") << line;
    }
    std::cout << "\n]\n";
}

void PrintList(const std::vector<const Prefix*>& prefixes) {
    for (const Prefix* p : prefixes) {
        std::cout << p->number << ". " << p->path << "\n   " << (p->arch.empty() ? "?" : p->arch)
                  << ", " << p->origin;
        const std::string wine = WineText(p->wine);
        if (!wine.empty()) std::cout << ", " << wine;
        std::cout << "\n";
        for (size_t g = 0; g < p->games.size(); ++g)
            std::cout << "   " << GameNames[g] << ": " << StateText(p->games[g]) << "\n";
    }
}

// A list number: digits only, in range of size_t (a longer one is no number of the list).
bool ParseNumber(const std::string& text, size_t& number) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

const Prefix* ByNumber(const std::vector<Prefix>& found, size_t number) {
    return number >= 1 && number <= found.size() ? &found[number - 1] : nullptr;
}

int Start(const Prefix& prefix, const std::string& winePath, bool allowUpdate) {
    const Launch launch = PlanLaunch(prefix, winePath);
    if (!launch.error.empty()) {
        ask::Tell(launch.error);
        return Refused;
    }
    for (const std::string& note : launch.notes)
        Say(note);
    if (!launch.question.empty() && !allowUpdate &&
        !ask::YesNo(launch.question, "Start Quorvel anyway?")) {
        if (!ask::FromTerminal())
            Say("not started; --allow-update starts it anyway, or --wine names another Wine");
        return Refused;
    }
    std::cout << "quorvel-wine: starting " << launch.Describe() << std::endl;
    return Exec(launch);
}

std::string NothingFoundText(const Search& search) {
    std::string text = "No Wine prefix holds either game's settings. Looked at:";
    for (const std::string& place : search.looked)
        text += "\n  " + place;
    return text;
}

} // namespace

int main(int argc, char** argv) {
    Search search;
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        const size_t equals = entry.find('=');
        if (equals != std::string::npos)
            search.home.env.emplace(entry.substr(0, equals), entry.substr(equals + 1));
    }
    search.home.dir = search.home.Env("HOME");
    bool list = false, all = false, json = false, allowUpdate = false, set = false;
    std::string winePath;
    set::Request setting;
    // With --set, what follows "--" is the command to run afterwards; options end there.
    int end = argc;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--") {
            end = i;
            break;
        }

    enum { List = 256, All, Json, SearchDir, Wine, AllowUpdate, Version, Set, Game };
    const option options[] = {{"help", no_argument, nullptr, 'h'},
                              {"version", no_argument, nullptr, Version},
                              {"list", no_argument, nullptr, List},
                              {"all", no_argument, nullptr, All},
                              {"json", no_argument, nullptr, Json},
                              {"search", required_argument, nullptr, SearchDir},
                              {"wine", required_argument, nullptr, Wine},
                              {"allow-update", no_argument, nullptr, AllowUpdate},
                              {"set", required_argument, nullptr, Set},
                              {"game", required_argument, nullptr, Game},
                              {nullptr, 0, nullptr, 0}};
    for (int opt; (opt = getopt_long(end, argv, "h", options, nullptr)) != -1;) {
        switch (opt) {
        case 'h': std::cout << Help; return Done;
        case Version: std::cout << "quorvel-wine " << QUORVEL_VERSION << "\n"; return Done;
        case List: list = true; break;
        case All: all = true; break;
        case Json: json = true; break;
        case SearchDir: search.home.extra.emplace_back(optarg); break;
        case Wine: winePath = optarg; break;
        case AllowUpdate: allowUpdate = true; break;
        case Set: set = true, setting.speed = optarg; break;
        case Game: setting.game = optarg; break;
        default: std::cerr << "Try 'quorvel-wine --help'.\n"; return Usage;
        }
    }
    std::vector<std::string> rest(argv + optind, argv + end);
    if (set) {
        setting.command.assign(argv + std::min(end + 1, argc), argv + argc);
    } else if (end < argc) {
        rest.insert(rest.end(), argv + end + 1, argv + argc);
    }
    if (rest.size() > 1) {
        Say("one prefix at a time (N or PREFIX); see quorvel-wine --help");
        return Usage;
    }
    const std::string choice = rest.empty() ? "" : rest[0];
    if (set && (list || all || !winePath.empty() || allowUpdate)) {
        Say("--set goes with --game, --json and --search only");
        return Usage;
    }
    if (!setting.game.empty() && !set) {
        Say("--game goes with --set");
        return Usage;
    }
    if (set) {
        setting.choice = choice;
        setting.json = json;
        return set::Run(setting, search);
    }
    if ((all || json) && !list) {
        Say("--all and --json go with --list");
        return Usage;
    }
    if (list && !choice.empty()) {
        Say("--list takes no N or PREFIX");
        return Usage;
    }

    const std::vector<Prefix> found = FindPrefixes(search);
    for (const std::string& warning : search.warnings)
        Say("warning: " + warning);
    std::vector<const Prefix*> games, every;
    for (const Prefix& p : found) {
        every.push_back(&p);
        if (p.HasGame()) games.push_back(&p);
    }

    if (list) {
        const std::vector<const Prefix*>& shown = all ? every : games;
        if (shown.empty()) {
            std::cerr << (all ? "quorvel-wine: no Wine prefix found. Looked at:"
                              : "quorvel-wine: no Wine prefix holds either game's settings "
                                "(--all lists the others). Looked at:");
            for (const std::string& place : search.looked)
                std::cerr << "\n  " << place;
            std::cerr << "\n";
        }
        if (json)
            PrintJson(shown);
        else
            PrintList(shown);
        return shown.empty() ? NothingFound : Done;
    }

    if (!choice.empty()) {
        size_t number = 0;
        if (choice.find_first_not_of("0123456789") == std::string::npos) {
            const Prefix* chosen = ParseNumber(choice, number) ? ByNumber(found, number) : nullptr;
            if (!chosen) {
                Say("no prefix number " + choice + " (--list --all shows them all)");
                return Usage;
            }
            return Start(*chosen, winePath, allowUpdate);
        }
        std::optional<Prefix> chosen = ReadPrefix(choice, "the command line", search.warnings);
        if (!chosen) {
            Say(choice + " is no Wine prefix (no system.reg, user.reg and drive_c there)");
            return Usage;
        }
        // Keep what its launcher says of it (its origin and its Wine).
        for (const Prefix& p : found)
            if (p.path == chosen->path) chosen = p;
        return Start(*chosen, winePath, allowUpdate);
    }

    if (games.empty()) {
        ask::Tell(NothingFoundText(search), ask::Tone::Info);
        return NothingFound;
    }
    if (games.size() == 1) return Start(*games[0], winePath, allowUpdate);

    std::cout << "Several Wine prefixes hold the games:\n";
    PrintList(games);
    std::vector<ask::Choice> choices;
    for (const Prefix* p : games)
        choices.push_back({p->number, p->path, p->origin, p->arch, StateText(p->games[0]),
                           StateText(p->games[1])});
    const ask::Chosen chosen = ask::Choose(choices);
    switch (chosen.kind) {
    case ask::Chosen::Number: return Start(found[chosen.number - 1], winePath, allowUpdate);
    case ask::Chosen::Invalid: return Usage;
    case ask::Chosen::Cancelled: break;
    }
    if (!ask::FromTerminal()) Say("choose one: quorvel-wine N, or quorvel-wine PREFIX");
    return Refused;
}
