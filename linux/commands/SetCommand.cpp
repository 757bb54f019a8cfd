// quorvel-wine --set: the options read, the prefix chosen (the command line's, else the one the
// launcher gives the command it runs), the speed set by the engine (SpeedWriter), what changed
// printed, and then the launcher's command run in place of this program.

#include "linux/commands/SetCommand.h"

#include "linux/commands/Ask.h"
#include "linux/start/Host.h"
#include "linux/commands/PrefixText.h"
#include "linux/commands/PrefixChoice.h"
#include "linux/files/Programs.h"
#include "linux/registry/RegWrite.h"
#include "linux/registry/SpeedWriter.h"
#include "linux/files/Text.h"
#include "linux/wine/Proton.h"
#include "store/GameTable.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>

namespace {

using Status = speedwriter::Outcome::Status;

// What --set reads from the command line.
struct SetOptions {
    std::string speed;                // --set, as given
    std::string game;                 // --game: a game's short id, or empty for each game installed
    bool json = false;                // --json
    std::vector<std::string> search;  // --search folders
    std::string choice;               // N or PREFIX; empty when not given
    std::vector<std::string> command; // what follows "--"
};

// The exit status of the engine's outcome.
ExitCode StatusOf(const speedwriter::Outcome& outcome) {
    switch (outcome.status) {
    case Status::Set: return Done;
    case Status::Overtaken: return Refused;
    case Status::NotInstalled: return NothingFound;
    case Status::Refused: return Refused;
    case Status::NoPrefix: return Usage;
    }
    return Refused;
}

// The prefix as the list would read it now: the games set have the new speed, the others
// what they had; its architecture and any damage of system.reg as the engine read them.
Prefix Now(const speedwriter::Outcome& outcome, const std::optional<Prefix>& found,
           uint32_t speed) {
    Prefix now = found ? *found : Prefix();
    now.path = outcome.prefix;
    if (!outcome.arch.empty()) now.arch = outcome.arch;
    if (outcome.systemDamagedLine) now.damaged["system.reg"] = outcome.systemDamagedLine;
    for (const speedwriter::Game& g : outcome.games)
        now.games[g.index] =
            g.set ? regfile::SpeedState{static_cast<int32_t>(speed), "", true} : g.before;
    return now;
}

// Per game, what it was and what it is now, as the list says a game's state; as JSON, the
// prefix as --list --json shows it now, each game with what it was and whether it was set (and,
// when a Wine started meanwhile, a warning that the speed may not stay).
void Print(const speedwriter::Outcome& outcome, const std::optional<Prefix>& found, uint32_t speed,
           bool json) {
    std::optional<Prefix> now;
    if (outcome.status == Status::Set || outcome.status == Status::Overtaken)
        now = Now(outcome, found, speed);
    if (json) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        if (!outcome.prefix.empty()) object["path"] = outcome.prefix;
        if (now) {
            object = JsonPrefix(*now);
            if (!now->number) object["number"] = nullptr;
            for (const speedwriter::Game& g : outcome.games) {
                const regfile::SpeedState& s = g.before;
                object["games"][g.index]["old_speed"] =
                    s.speed ? nlohmann::ordered_json(*s.speed) : nullptr;
                object["games"][g.index]["set"] = g.set;
            }
            if (outcome.status == Status::Overtaken) object["warning"] = outcome.error;
        } else {
            object["refused"] = outcome.error;
        }
        std::cout << object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << "\n";
        return;
    }
    if (!now) return;
    std::cout << text::Shown(now->path) << "\n";
    for (const speedwriter::Game& g : outcome.games) {
        std::cout << "   " << GameTable::Games[g.index].name << ": " << StateText(g.before);
        if (g.set)
            std::cout << " -> " << StateText(now->games[g.index]);
        else if (g.before.keyFound)
            std::cout << " (not chosen)";
        std::cout << "\n";
    }
}

// Replaces this program by the command, with the environment as it is; 127 when it cannot be
// found, 126 when it cannot run, as a shell says.
int RunCommand(const std::vector<std::string>& command) {
    const int error = Exec(command);
    ask::Say("cannot run " + command[0] + ": " + std::strerror(error));
    return error == ENOENT ? 127 : 126;
}

// The prefix the command line names (N, PREFIX), else the one the launcher gives the command it
// runs: $WINEPREFIX, else Steam's $STEAM_COMPAT_DATA_PATH/pfx. Only a number needs the search;
// found gets what the search says of the prefix (else where its folder was named).
std::string PrefixDir(const SetOptions& options, std::optional<Prefix>& found, std::string& error) {
    const std::string& choice = options.choice;
    if (IsListNumber(choice)) {
        SearchResult all;
        if (SearchHome(options.search, all)) found = NamedPrefix(choice, all);
        if (!found) error = "no prefix number " + choice;
        return found ? found->path : "";
    }
    const char* prefix = std::getenv("WINEPREFIX");
    const char* steam = std::getenv("STEAM_COMPAT_DATA_PATH");
    std::string origin = "the command line", dir = choice;
    if (dir.empty() && prefix && *prefix) {
        origin = "WINEPREFIX";
        dir = prefix;
    } else if (dir.empty() && steam && *steam) {
        origin = "STEAM_COMPAT_DATA_PATH";
        dir = wine::PrefixInCompatFolder(steam);
    }
    if (dir.empty())
        error = "which prefix? Name one (N or PREFIX), or set WINEPREFIX as launchers do";
    // A Proton game's folder (Steam's compatdata/N, Heroic's prefix of a Proton game) holds the
    // prefix in pfx.
    else if (!IsPrefix(dir) && IsPrefix(wine::PrefixInCompatFolder(dir)))
        dir = wine::PrefixInCompatFolder(dir);
    else if (!IsPrefix(dir))
        error = dir + ": " + WhyNoPrefix(dir);
    found = Prefix();
    found->origin = origin;
    return dir;
}

} // namespace

// --set goes with --game, --json, --search, one N or PREFIX, and "--" and the command to run.
int SetCommand(const commands::Arguments& args) {
    using namespace commands;
    CommandLine line;
    if (const std::optional<int> status = Read(args, line)) return *status;
    if (const std::optional<int> status = MoreThanOnePrefix(line)) return *status;
    if (line.Has(List) || line.Has(All) || line.Has(Wine) || line.Has(AllowUpdate))
        return Misused("--set goes with --game, --json and --search only");
    const SetOptions options{line.Value(Set),
                             line.Value(Game),
                             line.Has(Json),
                             line.Values(SearchDir),
                             line.operands.empty() ? "" : line.operands[0],
                             line.after};

    speedwriter::Outcome outcome;
    uint64_t speed = 0;
    std::optional<size_t> game;
    std::optional<Prefix> found;
    const std::string& s = options.speed;
    // An empty value given (--game=, an empty PREFIX, ...) is the reason nothing is set, and the
    // command still runs.
    if (const std::string empty = line.EmptyValue(); !empty.empty())
        outcome.error = empty;
    else if (s.size() > 3 || !text::ParseNumber(s, speed) || speed < GameTable::MinSpeed ||
             speed > GameTable::MaxSpeed)
        outcome.error = "the speed is a whole number from " + std::to_string(GameTable::MinSpeed) +
                        " to " + std::to_string(GameTable::MaxSpeed) + ", not '" + s + "'";
    std::string ids;
    for (size_t g = 0; g < GameTable::Games.size(); ++g) {
        const GameTable::Game& known = GameTable::Games[g];
        if (options.game == known.shortId) game = g;
        ids += std::string(g ? " or " : "") + known.shortId + " (" + known.name + ")";
    }
    if (outcome.error.empty() && !options.game.empty() && !game)
        outcome.error = "--game is " + ids + ", not '" + options.game + "'";
    const std::string dir = outcome.error.empty() ? PrefixDir(options, found, outcome.error) : "";
    if (outcome.error.empty())
        outcome = speedwriter::Apply(dir, static_cast<uint32_t>(speed), game, start::ThisHost(),
                                     std::chrono::seconds(5), regwrite::Now());
    else
        outcome.status = Status::NoPrefix;
    Print(outcome, found, static_cast<uint32_t>(speed), options.json);
    if (outcome.status != Status::Set) {
        const std::string why = (outcome.status == Status::Overtaken ? "the speed may not stay: "
                                                                     : "the speed was not set: ") +
                                text::Shown(outcome.error);
        if (options.command.empty())
            ask::Say(why);
        else
            ask::Tell(why + ". Starting " + text::Shown(options.command[0]) + " anyway.",
                      ask::Tone::Notice);
    }
    return options.command.empty() ? StatusOf(outcome) : RunCommand(options.command);
}
