#include "linux/Set.h"

#include "linux/Ask.h"
#include "linux/List.h"
#include "linux/RegWrite.h"
#include "linux/start/Wineserver.h"
#include "store/GameTable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

namespace fs = std::filesystem;

namespace set {

namespace {

// The wineserver running for the prefix, or "". Every check of a running server goes through
// here.
std::string Server(const std::string& prefix, const Host& host) {
    return start::RunningServerFor(prefix, host.serverBase, host.procRoot, host.tempBase);
}

// The running server once it has had until the deadline to end (a server lingers for a few
// seconds after its last program), or "".
std::string ServerAfter(const std::string& prefix, const Host& host,
                        std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        std::string server = Server(prefix, host);
        if (server.empty() || std::chrono::steady_clock::now() >= deadline) return server;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string Running(const std::string& prefix, const std::string& server) {
    return "a program (the game, or another) is running in " + prefix + " (its wineserver is " +
           server + "), and Wine writes its own registry back when it ends: close it, then set " +
           "the speed again";
}

// Whether the value is already the REG_DWORD speed: Wine changes nothing then, not even the
// key's stamp.
bool Already(const regfile::File& file, size_t game, uint32_t speed) {
    const std::string path = std::string(GameTable::KeyPaths[game]).substr(1);
    const auto key = file.keys.find(path);
    if (key == file.keys.end()) return false;
    const auto value = key->second.find(GameTable::SpeedValueName);
    if (value == key->second.end()) return false;
    const regfile::Value& v = value->second;
    const uint8_t bytes[4] = {static_cast<uint8_t>(speed), static_cast<uint8_t>(speed >> 8),
                              static_cast<uint8_t>(speed >> 16), static_cast<uint8_t>(speed >> 24)};
    return v.type == regfile::Dword && v.data == std::vector<uint8_t>(bytes, bytes + 4);
}

Outcome Refuse(Outcome outcome, ExitCode status, const std::string& error) {
    outcome.status = status;
    outcome.error = error + "; nothing was written";
    for (Game& game : outcome.games)
        game.set = false;
    return outcome;
}

} // namespace

namespace {

// One reading and writing of user.reg; changed: the file was written meanwhile (by a wineserver
// that was ending), and nothing was written.
Outcome Attempt(Outcome outcome, uint32_t speed, std::optional<size_t> game, const Host& host,
                std::chrono::milliseconds wait, uint64_t stamp, bool& changed) {
    const std::string& prefix = outcome.prefix;
    if (const std::string server = ServerAfter(prefix, host, wait); !server.empty())
        return Refuse(outcome, Refused, Running(prefix, server));
    const std::string userReg = prefix + "/user.reg";
    regwrite::FileId id;
    regfile::File file;
    std::string error;
    const std::vector<std::string> keys(GameTable::KeyPaths.begin(), GameTable::KeyPaths.end());
    if (!regwrite::Identify(userReg, id, error) || !regfile::Load(userReg, keys, file, error))
        return Refuse(outcome, Refused, "cannot read " + userReg + ": " + error);
    // Wine would drop what it cannot read when it next saves the file: mended by hand first,
    // nothing is lost.
    if (file.damagedLine)
        return Refuse(outcome, Refused,
                      userReg + " is damaged at line " + std::to_string(file.damagedLine) +
                          " (Wine would drop what it cannot read there); mend it, or let Wine "
                          "write it again, first");
    for (Game& g : outcome.games) {
        g.before =
            regfile::ReadSpeed(file, GameTable::KeyPaths[g.index], GameTable::SpeedValueName);
        g.set = g.before.keyFound && (!game || *game == g.index);
    }
    if (game && !outcome.games[*game].before.keyFound)
        return Refuse(outcome, NothingFound,
                      std::string(GameNames[*game]) + " is not installed in " + prefix +
                          " (its key is not in user.reg)");
    if (std::none_of(outcome.games.begin(), outcome.games.end(),
                     [](const Game& g) { return g.set; }))
        return Refuse(outcome, NothingFound, "neither game is installed in " + prefix);
    struct stat st {};
    if (stat(userReg.c_str(), &st) != 0 || (st.st_mode & 0222) == 0 ||
        access(userReg.c_str(), W_OK) != 0)
        return Refuse(outcome, Refused, userReg + " is read-only");

    std::vector<regwrite::Target> targets;
    for (const Game& g : outcome.games)
        if (g.set && !Already(file, g.index, speed))
            targets.push_back({GameTable::KeyPaths[g.index], GameTable::SpeedValueName, speed});
    if (targets.empty()) return outcome;
    const auto StillNone = [&]() -> std::string {
        const std::string server = Server(prefix, host);
        return server.empty() ? "" : Running(prefix, server);
    };
    const regwrite::Written written =
        regwrite::Write(userReg, targets, stamp, id, StillNone, error);
    changed = written == regwrite::Written::Changed;
    if (written != regwrite::Written::Done) return Refuse(outcome, Refused, error);
    return outcome;
}

} // namespace

Outcome Apply(const std::string& dir, uint32_t speed, std::optional<size_t> game, const Host& host,
              std::chrono::milliseconds wait, uint64_t stamp) {
    Outcome outcome;
    outcome.prefix = dir;
    for (size_t g = 0; g < GameTable::KeyPaths.size(); ++g)
        outcome.games.push_back({g, {}, false});
    std::error_code ec;
    if (!IsPrefix(dir)) return Refuse(outcome, Usage, dir + ": " + WhyNoPrefix(dir));
    outcome.prefix = fs::canonical(dir, ec).string();
    if (ec) return Refuse(outcome, Usage, dir + ": " + ec.message());
    // A wineserver saves the registry as it ends, and may still be saving when it no longer
    // counts as running: then the file is read again, a few times.
    for (int tries = 1;; ++tries) {
        bool changed = false;
        const Outcome attempt = Attempt(outcome, speed, game, host, wait, stamp, changed);
        if (!changed || tries == 3) return attempt;
    }
}

} // namespace set

namespace {

const char* const GameOptions[] = {"aok", "aoc"};

// The prefix as the list would read it now: the games set have the new speed, the others
// what they had; its architecture and any damage of system.reg from system.reg's header.
Prefix Now(const set::Outcome& outcome, const std::optional<Prefix>& found, uint32_t speed) {
    Prefix now = found ? *found : Prefix();
    now.path = outcome.prefix;
    regfile::File system;
    std::string error;
    if (regfile::Load(now.path + "/system.reg", {}, system, error)) {
        now.arch = system.arch;
        if (system.damagedLine) now.damaged["system.reg"] = system.damagedLine;
    }
    for (const set::Game& g : outcome.games)
        now.games[g.index] =
            g.set ? regfile::SpeedState{static_cast<int32_t>(speed), "", true} : g.before;
    return now;
}

// Per game, what it was and what it is now, as the list says a game's state; as JSON, the
// prefix as --list --json shows it now, each game with what it was and whether it was set.
void Print(const set::Outcome& outcome, const std::optional<Prefix>& found, uint32_t speed,
           bool json) {
    std::optional<Prefix> now;
    if (outcome.status == Done) now = Now(outcome, found, speed);
    if (json) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        if (!outcome.prefix.empty()) object["path"] = outcome.prefix;
        if (now) {
            object = JsonPrefix(*now);
            if (!now->number) object["number"] = nullptr;
            for (const set::Game& g : outcome.games) {
                const regfile::SpeedState& s = g.before;
                object["games"][g.index]["old_speed"] =
                    s.speed ? nlohmann::ordered_json(*s.speed) : nullptr;
                object["games"][g.index]["set"] = g.set;
            }
        } else {
            object["refused"] = outcome.error;
        }
        std::cout << object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << "\n";
        return;
    }
    if (!now) return;
    std::cout << now->path << "\n";
    for (const set::Game& g : outcome.games) {
        std::cout << "   " << GameNames[g.index] << ": " << StateText(g.before);
        if (g.set)
            std::cout << " -> " << StateText(now->games[g.index]);
        else if (g.before.keyFound)
            std::cout << " (not chosen)";
        std::cout << "\n";
    }
}

// Replaces this program by the command, with the environment as it is.
int Exec(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::cout.flush();
    execvp(argv[0], argv.data());
    const int error = errno;
    ask::Say("cannot run " + command[0] + ": " + std::strerror(error));
    return error == ENOENT ? 127 : 126;
}

// The prefix the command line names (N, PREFIX), else the one the launcher gives the command it
// runs: $WINEPREFIX, else Steam's $STEAM_COMPAT_DATA_PATH/pfx. Only a number needs the search;
// found gets what the search says of the prefix (else where its folder was named).
std::string PrefixDir(const Options& options, std::optional<Prefix>& found, std::string& error) {
    const std::string& choice = options.choice;
    if (!choice.empty() && choice.find_first_not_of("0123456789") == std::string::npos) {
        Found all;
        if (FindAll(options, all)) found = NamedPrefix(choice, all);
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
        dir = std::string(steam) + "/pfx";
    }
    if (dir.empty())
        error = "which prefix? Name one (N or PREFIX), or set WINEPREFIX as launchers do";
    // A Proton game's folder (Steam's compatdata/N, Heroic's prefix of a Proton game) holds the
    // prefix in pfx.
    else if (!IsPrefix(dir) && IsPrefix(dir + "/pfx"))
        dir += "/pfx";
    found = Prefix();
    found->origin = origin;
    return dir;
}

} // namespace

int SetCommand(const Options& options) {
    set::Outcome outcome;
    uint32_t speed = 0;
    std::optional<size_t> game;
    std::optional<Prefix> found;
    const std::string& s = options.speed;
    if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(s) < 1 || std::stoul(s) > 160)
        outcome.error = "the speed is a whole number from 1 to 160, not '" + s + "'";
    else
        speed = static_cast<uint32_t>(std::stoul(s));
    for (size_t g = 0; g < std::size(GameOptions); ++g)
        if (options.game == GameOptions[g]) game = g;
    if (!options.game.empty() && !game)
        outcome.error =
            "--game is aok (Age of Kings) or aoc (The Conquerors), not '" + options.game + "'";
    const std::string dir = outcome.error.empty() ? PrefixDir(options, found, outcome.error) : "";
    if (outcome.error.empty())
        outcome =
            set::Apply(dir, speed, game, ThisHost(), std::chrono::seconds(5), regwrite::Now());
    else
        outcome.status = Usage;
    Print(outcome, found, speed, options.json);
    if (outcome.status != Done) {
        const std::string text = "the speed was not set: " + outcome.error;
        if (options.command.empty())
            ask::Say(text);
        else
            ask::Tell(text + ". Starting " + options.command[0] + " anyway.", ask::Tone::Notice);
    }
    return options.command.empty() ? outcome.status : Exec(options.command);
}
