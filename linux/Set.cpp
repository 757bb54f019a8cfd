#include "linux/Set.h"

#include "linux/Ask.h"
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

const char* const GameNames[] = {"Age of Empires II: Age of Kings",
                                 "Age of Empires II: The Conquerors Expansion"};
const char* const GameOptions[] = {"aok", "aoc"};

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

Outcome Refuse(Outcome outcome, Status status, const std::string& error) {
    outcome.status = status;
    outcome.error = error + "; nothing was written";
    for (Game& game : outcome.games)
        game.set = false;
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
    if (!IsPrefix(dir))
        return Refuse(outcome, Usage,
                      dir + " is no Wine prefix (no system.reg, user.reg and drive_c there)");
    outcome.prefix = fs::canonical(dir, ec).string();
    if (ec) return Refuse(outcome, Usage, dir + ": " + ec.message());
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
    for (Game& g : outcome.games) {
        g.before =
            regfile::ReadSpeed(file, GameTable::KeyPaths[g.index], GameTable::SpeedValueName);
        g.set = g.before.keyFound && (!game || *game == g.index);
    }
    if (game && !outcome.games[*game].before.keyFound)
        return Refuse(outcome, NotInstalled,
                      std::string(GameNames[*game]) + " is not installed in " + prefix +
                          " (its key is not in user.reg)");
    if (std::none_of(outcome.games.begin(), outcome.games.end(),
                     [](const Game& g) { return g.set; }))
        return Refuse(outcome, NotInstalled, "neither game is installed in " + prefix);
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
    if (!regwrite::Write(userReg, targets, stamp, id, StillNone, error))
        return Refuse(outcome, Refused, error);
    return outcome;
}

namespace {

std::string Before(const regfile::SpeedState& state) {
    return state.speed ? std::to_string(*state.speed) : state.error;
}

void Print(const Outcome& outcome, uint32_t speed, bool json) {
    if (json) {
        nlohmann::ordered_json games = nlohmann::ordered_json::array();
        for (const Game& g : outcome.games) {
            const regfile::SpeedState& s = g.before;
            const bool installed = s.keyFound;
            games.push_back(
                {{"name", GameNames[g.index]},
                 {"installed", installed},
                 {"speed", g.set     ? nlohmann::ordered_json(speed)
                           : s.speed ? nlohmann::ordered_json(*s.speed)
                                     : nullptr},
                 {"error",
                  g.set || s.speed || !installed ? nullptr : nlohmann::ordered_json(s.error)},
                 {"old_speed", s.speed ? nlohmann::ordered_json(*s.speed) : nullptr},
                 {"changed", g.set}});
        }
        nlohmann::ordered_json object = {{"path", outcome.prefix}, {"games", games}};
        if (outcome.status != Done) object["refused"] = outcome.error;
        std::cout << object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << "\n";
        return;
    }
    if (outcome.status != Done) return;
    std::cout << outcome.prefix << "\n";
    for (const Game& g : outcome.games) {
        std::cout << "   " << GameNames[g.index] << ": ";
        if (g.set)
            std::cout << Before(g.before) << " -> " << speed << "\n";
        else if (!g.before.keyFound)
            std::cout << "not installed here\n";
        else
            std::cout << Before(g.before) << " (not chosen, unchanged)\n";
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
    std::cerr << "quorvel-wine: cannot run " << command[0] << ": " << std::strerror(error) << "\n";
    return error == ENOENT ? 127 : 126;
}

} // namespace

int Run(const Request& request, Search& search) {
    Outcome outcome;
    uint32_t speed = 0;
    std::optional<size_t> game;
    std::string dir;
    const auto Fail = [&](Status status, const std::string& error) {
        outcome.status = status;
        outcome.error = error;
    };
    const std::string& s = request.speed;
    if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(s) < 1 || std::stoul(s) > 160) {
        Fail(Usage, "the speed must be a whole number from 1 to 160, not '" + s + "'");
    } else {
        speed = static_cast<uint32_t>(std::stoul(s));
    }
    for (size_t g = 0; g < std::size(GameOptions); ++g)
        if (request.game == GameOptions[g]) game = g;
    if (!request.game.empty() && !game)
        Fail(Usage,
             "--game is aok (Age of Kings) or aoc (The Conquerors), not '" + request.game + "'");
    if (outcome.status == Done) {
        if (!request.choice.empty() &&
            request.choice.find_first_not_of("0123456789") == std::string::npos) {
            const std::vector<Prefix> found = FindPrefixes(search);
            for (const Prefix& p : found)
                if (std::to_string(p.number) == request.choice) dir = p.path;
            if (dir.empty())
                Fail(Usage,
                     "no prefix number " + request.choice + " (--list --all shows them all)");
        } else if (!request.choice.empty()) {
            dir = request.choice;
        } else if (const std::string prefix = search.home.Env("WINEPREFIX"); !prefix.empty()) {
            dir = prefix;
        } else if (const std::string steam = search.home.Env("STEAM_COMPAT_DATA_PATH");
                   !steam.empty()) {
            dir = steam + "/pfx";
        } else {
            Fail(Usage, "which prefix? Name one (N or PREFIX), or set WINEPREFIX as launchers do");
        }
    }
    if (outcome.status == Done)
        outcome = Apply(dir, speed, game, ThisHost(), std::chrono::seconds(5), regwrite::Now());
    Print(outcome, speed, request.json);
    if (outcome.status != Done) {
        const std::string text = "the speed was not set: " + outcome.error;
        if (request.command.empty())
            std::cerr << "quorvel-wine: " << text << "\n";
        else
            ask::Tell(text + ". Starting " + request.command[0] + " anyway.", ask::Tone::Notice);
    }
    if (request.command.empty()) return outcome.status;
    return Exec(request.command);
}

} // namespace set
