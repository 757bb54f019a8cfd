// quorvel-wine: finds the Wine prefixes that hold Age of Empires II's speed settings and starts
// Quorvel in the right one, with the right exe and the right Wine. It reads prefixes and never
// writes to one.

#include "linux/Launch.h"
#include "linux/Prefixes.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "unknown"
#endif

namespace {

enum ExitCode { Done = 0, NothingFound = 1, Usage = 2, Refused = 3 };

const char* const Help = R"(Usage: quorvel-wine [OPTION]... [N | PREFIX]
Finds the Wine prefixes that hold the game speed of Age of Empires II (Age of Kings, The
Conquerors) and starts Quorvel in one of them: the exe of the prefix's architecture, with
WINEPREFIX set, through the prefix's own Wine where its place names one (a Lutris runner, the
Proton of a Steam game), else the system's wine.

Without N or PREFIX: one prefix holds a game: Quorvel starts there; several: from a terminal
you choose, otherwise nothing starts; none: it says where it looked.

  --list          list the prefixes that hold either game, with their path, architecture,
                  where they were found, their Wine and both games' speeds
  --all           with --list: also the prefixes without the games
  --json          with --list: the same as JSON, for scripts
  --search DIR    also look at DIR and the prefixes in it (may be repeated)
  --wine PATH     start with this wine program
  --allow-update  start even when that Wine would first update the prefix (without a terminal)
  --help          this text
  --version       the version

It looks at $WINEPREFIX, ~/.wine*, winetricks' ~/.local/share/wineprefixes, Lutris' game files
and ~/Games, PlayOnLinux, Bottles (also its Flatpak), and every Steam library's Proton prefixes.
The speeds shown are those in the prefix's user.reg as Wine last saved it: a Wine that is
running in that prefix may hold a newer value until it exits.

Exit status: 0 started or listed, 1 no prefix found, 2 usage error, 3 refused (the update or
32-bit question answered no, or not asked without a terminal).
)";

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

const char* const GameNames[] = {"Age of Empires II: Age of Kings",
                                 "Age of Empires II: The Conquerors Expansion"};

std::string StateText(const regfile::SpeedState& state) {
    if (!state.speed) return state.error;
    std::string text = std::to_string(*state.speed);
    const int shown = *state.speed < 1 ? 1 : *state.speed > 160 ? 160 : *state.speed;
    if (shown != *state.speed) text += " (shown as " + std::to_string(shown) + ")";
    return text;
}

void PrintList(const std::vector<Prefix>& prefixes, bool json) {
    if (json) {
        std::cout << "[";
        for (size_t i = 0; i < prefixes.size(); ++i) {
            const Prefix& p = prefixes[i];
            std::cout << (i ? ",\n " : "\n ") << "{\"path\": " << JsonString(p.path)
                      << ", \"arch\": " << JsonString(p.arch)
                      << ", \"origin\": " << JsonString(p.origin)
                      << ", \"wine\": " << JsonString(p.wine) << ", \"games\": [";
            for (size_t g = 0; g < p.games.size(); ++g) {
                const regfile::SpeedState& s = p.games[g];
                std::cout << (g ? ", " : "") << "{\"name\": " << JsonString(GameNames[g])
                          << ", \"speed\": " << (s.speed ? std::to_string(*s.speed) : "null")
                          << ", \"error\": " << (s.speed ? "null" : JsonString(s.error)) << "}";
            }
            std::cout << "]}";
        }
        std::cout << "\n]\n";
        return;
    }
    for (size_t i = 0; i < prefixes.size(); ++i) {
        const Prefix& p = prefixes[i];
        std::cout << i + 1 << ". " << p.path << "\n   " << (p.arch.empty() ? "?" : p.arch) << ", "
                  << p.origin;
        if (!p.wine.empty()) std::cout << ", Wine " << p.wine;
        std::cout << "\n";
        for (size_t g = 0; g < p.games.size(); ++g)
            std::cout << "   " << GameNames[g] << ": " << StateText(p.games[g]) << "\n";
    }
}

bool FromTerminal() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

bool AskYesNo(const std::string& question) {
    std::cout << question << " [y/N] " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

int Start(const Prefix& prefix, const std::string& winePath, bool allowUpdate) {
    const Launch launch = PlanLaunch(prefix, winePath);
    if (!launch.error.empty()) {
        std::cerr << "quorvel-wine: " << launch.error << "\n";
        return Refused;
    }
    if (launch.updatesPrefix) {
        std::cerr << "quorvel-wine: " << launch.wine << " is not the Wine that last set up "
                  << prefix.path << "; starting it there first updates the whole prefix.\n";
        if (!allowUpdate) {
            if (!FromTerminal()) {
                std::cerr << "quorvel-wine: not started; --allow-update starts it anyway, or "
                             "--wine names the prefix's own Wine\n";
                return Refused;
            }
            if (!AskYesNo("Update the prefix and start Quorvel?")) return Refused;
        }
    }
    std::cout << "quorvel-wine: starting " << launch.exe << " in " << prefix.path << " with "
              << launch.wine << std::endl;
    return Exec(launch);
}

} // namespace

int main(int argc, char** argv) {
    Search search;
    const char* home = std::getenv("HOME");
    search.home = home ? home : "";
    if (const char* prefix = std::getenv("WINEPREFIX")) search.winePrefix = prefix;
    bool list = false, all = false, json = false, allowUpdate = false;
    std::string winePath, choice;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::cout << Help;
            return Done;
        } else if (arg == "--version") {
            std::cout << "quorvel-wine " << QUORVEL_VERSION << "\n";
            return Done;
        } else if (arg == "--list") {
            list = true;
        } else if (arg == "--all") {
            all = true;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--allow-update") {
            allowUpdate = true;
        } else if ((arg == "--search" || arg == "--wine") && i + 1 < argc) {
            (arg == "--search" ? search.extra.emplace_back() : winePath) = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && choice.empty()) {
            choice = arg;
        } else {
            std::cerr << "quorvel-wine: unknown or incomplete option " << arg
                      << "\nTry quorvel-wine --help\n";
            return Usage;
        }
    }
    if ((all || json) && !list) {
        std::cerr << "quorvel-wine: --all and --json go with --list\n";
        return Usage;
    }

    std::vector<Prefix> found = FindPrefixes(search);
    for (const std::string& warning : search.warnings)
        std::cerr << "quorvel-wine: warning: " << warning << "\n";
    std::vector<Prefix> games;
    for (const Prefix& p : found)
        if (p.HasGame()) games.push_back(p);

    if (list) {
        PrintList(all ? found : games, json);
        return (all ? found : games).empty() ? NothingFound : Done;
    }

    if (!choice.empty()) {
        // A number from the list, or a prefix's folder.
        if (choice.find_first_not_of("0123456789") == std::string::npos) {
            const size_t n = std::stoul(choice);
            if (n < 1 || n > games.size()) {
                std::cerr << "quorvel-wine: no prefix number " << choice << " (see --list)\n";
                return Usage;
            }
            return Start(games[n - 1], winePath, allowUpdate);
        }
        std::optional<Prefix> chosen = ReadPrefix(choice, "the command line", search.warnings);
        if (!chosen) {
            std::cerr << "quorvel-wine: " << choice << " is no Wine prefix (no system.reg, "
                      << "user.reg and drive_c there)\n";
            return Usage;
        }
        // Keep what the usual places say of it (its origin and its Wine).
        for (const Prefix& p : found)
            if (p.path == chosen->path) chosen = p;
        return Start(*chosen, winePath, allowUpdate);
    }

    if (games.empty()) {
        std::cerr << "quorvel-wine: no Wine prefix holds either game's settings. Looked at:\n";
        for (const std::string& place : search.looked)
            std::cerr << "  " << place << "\n";
        return NothingFound;
    }
    if (games.size() == 1) return Start(games[0], winePath, allowUpdate);

    std::cout << "Several Wine prefixes hold the games:\n";
    PrintList(games, false);
    if (!FromTerminal()) {
        std::cout << "Choose one: quorvel-wine N, or quorvel-wine PATH\n";
        return Refused;
    }
    std::cout << "Start Quorvel in which one? [1-" << games.size() << "] " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    const size_t n = answer.find_first_not_of("0123456789") == std::string::npos && !answer.empty()
                         ? std::stoul(answer)
                         : 0;
    if (n < 1 || n > games.size()) return Refused;
    return Start(games[n - 1], winePath, allowUpdate);
}
