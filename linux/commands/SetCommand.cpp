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
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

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
           const std::string& note, bool json) {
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
        if (!note.empty()) object["note"] = note;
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

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Whether a and b are the same folder, however named; false when either is not there.
bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// The prefix in dir: dir itself, or the pfx in a Proton game's folder (Steam's compatdata/N,
// Heroic's prefix of a Proton game); error says why there is none.
std::string PrefixIn(const std::string& dir, std::string& error) {
    const std::string inPfx = wine::PrefixInCompatFolder(dir);
    if (!IsPrefix(dir) && IsPrefix(inPfx)) return inPfx;
    if (!IsPrefix(dir)) error = dir + ": " + WhyNoPrefix(dir);
    return dir;
}

// The prefix that the launcher's variables name for the commands it runs (Proton's
// $STEAM_COMPAT_DATA_PATH/pfx, else $WINEPREFIX), and the variable; origin "" when neither is
// set. note says which was used and why, when both are set and name other folders.
struct LaunchersPrefix {
    std::string dir, origin, note, error;
};

LaunchersPrefix Launchers() {
    LaunchersPrefix launchers;
    const std::string prefix = Env("WINEPREFIX"), steam = Env("STEAM_COMPAT_DATA_PATH");
    std::string& dir = launchers.dir;
    if (!steam.empty()) {
        // Steam's Proton starts the game in pfx there, whatever WINEPREFIX says (and makes it
        // at the game's first start).
        launchers.origin = "STEAM_COMPAT_DATA_PATH";
        dir = wine::PrefixInCompatFolder(steam);
        if (!prefix.empty() && !SameFolder(prefix, dir) && !SameFolder(prefix, steam))
            launchers.note = "the prefix is $STEAM_COMPAT_DATA_PATH/pfx (" + dir +
                             "), the one Proton starts the game in; not $WINEPREFIX (" + prefix +
                             "), which Proton ignores";
        if (!IsPrefix(dir))
            launchers.error = dir + ": " + WhyNoPrefix(dir) +
                              " (Proton makes the prefix when the game first starts)";
    } else if (!prefix.empty()) {
        launchers.origin = "WINEPREFIX";
        dir = prefix;
        if (prefix[0] != '/')
            launchers.error = "invalid directory " + prefix +
                              " in WINEPREFIX: not an absolute path (Wine refuses it too)";
        else
            dir = PrefixIn(prefix, launchers.error);
    }
    return launchers;
}

// The prefix the command line names (N, PREFIX), else the one the launcher's variables name.
// Only a number needs the search; found gets what the search says of the prefix (else where its
// folder was named); note why the launcher's WINEPREFIX was not used, when it was not.
std::string PrefixDir(const SetOptions& options, std::optional<Prefix>& found, std::string& note,
                      std::string& error) {
    const std::string& choice = options.choice;
    if (IsListNumber(choice)) {
        SearchResult all;
        if (SearchHome(options.search, all)) found = NamedPrefix(choice, all);
        if (!found) error = "no prefix number " + choice;
        return found ? found->path : "";
    }
    found = Prefix();
    if (choice.empty()) {
        const LaunchersPrefix launchers = Launchers();
        if (launchers.origin.empty())
            error = "which prefix? Name one (N or PREFIX), or set WINEPREFIX as launchers do";
        else
            error = launchers.error;
        note = launchers.note;
        found->origin = launchers.origin;
        return launchers.dir;
    }
    found->origin = "the command line";
    return PrefixIn(choice, error);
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
    // The launcher's command runs whatever becomes of the output: a launcher that closed the pipe
    // it reads it from does not end this program before then. The command gets the launcher's
    // handling of SIGPIPE back.
    struct sigaction launchers = {};
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    if (!options.command.empty()) sigaction(SIGPIPE, &ignore, &launchers);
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
    std::string note;
    const std::string dir =
        outcome.error.empty() ? PrefixDir(options, found, note, outcome.error) : "";
    if (!note.empty()) ask::Say(note);
    if (outcome.error.empty())
        outcome = speedwriter::Apply(dir, static_cast<uint32_t>(speed), game, start::ThisHost(),
                                     std::chrono::seconds(5), regwrite::Now());
    else
        outcome.status = Status::NoPrefix;
    Print(outcome, found, static_cast<uint32_t>(speed), note, options.json);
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
    if (options.command.empty()) return StatusOf(outcome);
    ask::FlushOutput();
    sigaction(SIGPIPE, &launchers, nullptr);
    return RunCommand(options.command);
}
