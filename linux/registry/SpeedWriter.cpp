// The speed engine. It reads user.reg with the registry reader, writes it with the registry
// writer, and looks for a running wineserver first, once more just before the rename and once
// after it: Wine writes its own registry back when it ends, over anything written meanwhile.

#include "linux/registry/SpeedWriter.h"

#include "linux/registry/RegWrite.h"
#include "store/GameTable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace speedwriter {

namespace {

using Status = Outcome::Status;

// The running server once it has had until the deadline to end (a server lingers for a few
// seconds after its last program), or "".
std::string ServerAfter(const std::string& prefix, const FindServer& running,
                        std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        std::string server = running(prefix);
        if (server.empty() || std::chrono::steady_clock::now() >= deadline) return server;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string Running(const std::string& prefix, const std::string& server) {
    return wine::RunningText(prefix, server) +
           ", and Wine writes its own registry back when it ends: close it, then set the speed "
           "again";
}

// Whether the value is already the REG_DWORD speed: Wine changes nothing then, not even the
// key's stamp.
bool Already(const regfile::File& file, size_t game, uint32_t speed) {
    const auto key = file.keys.find(regfile::KeyPath(GameTable::KeyPaths[game]));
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

namespace {

// One reading and writing of user.reg; changed: the file was written meanwhile (by a wineserver
// that was ending), and nothing was written.
Outcome Attempt(Outcome outcome, uint32_t speed, std::optional<size_t> game,
                const FindServer& running, std::chrono::milliseconds wait, uint64_t stamp,
                bool& changed) {
    const std::string& prefix = outcome.prefix;
    if (const std::string server = ServerAfter(prefix, running, wait); !server.empty())
        return Refuse(outcome, Status::Refused, Running(prefix, server));
    const std::string userReg = prefix + "/user.reg", systemReg = prefix + "/system.reg";
    regwrite::FileId id;
    regfile::File file, system;
    std::string error;
    // Read under the lock that the write takes: another --set waits its turn, and finds the file
    // as this one left it. Only a writer that takes no lock (Wine) can change it meanwhile.
    atomicfile::Lock lock;
    if (!lock.Take(userReg, atomicfile::LockWait, error))
        return Refuse(outcome, Status::Refused, "cannot read " + userReg + ": " + error);
    const std::vector<std::string> keys(GameTable::KeyPaths.begin(), GameTable::KeyPaths.end());
    if (!atomicfile::Identify(userReg, id, error) || !regfile::Load(userReg, keys, file, error))
        return Refuse(outcome, Status::Refused, "cannot read " + userReg + ": " + error);
    if (!regfile::Load(systemReg, {}, system, error))
        return Refuse(outcome, Status::Refused, "cannot read " + systemReg + ": " + error);
    outcome.arch = system.arch;
    outcome.systemDamagedLine = system.damagedLine;
    // Wine would drop what it cannot read when it next saves the file: mended by hand first,
    // nothing is lost.
    if (!regfile::MatchArchitecture(system.arch, file))
        return Refuse(outcome, Status::Refused,
                      userReg + " is damaged at line " + std::to_string(file.damagedLine) +
                          " (its architecture, " + file.arch + ", is not system.reg's, " +
                          (system.arch.empty() ? "win32" : system.arch) +
                          ": Wine would load none of it); let Wine write it again, or mend it, "
                          "first");
    if (file.damagedLine)
        return Refuse(outcome, Status::Refused,
                      userReg + " is damaged at line " + std::to_string(file.damagedLine) +
                          " (Wine would drop what it cannot read there); mend it, or let Wine "
                          "write it again, first");
    for (Game& g : outcome.games) {
        g.before =
            regfile::ReadSpeed(file, GameTable::KeyPaths[g.index], GameTable::SpeedValueName);
        g.set = g.before.keyFound && (!game || *game == g.index);
    }
    if (game && !outcome.games[*game].before.keyFound)
        return Refuse(outcome, Status::NotInstalled,
                      std::string(GameTable::Games[*game].name) + " is not installed in " + prefix +
                          " (its key is not in user.reg)");
    if (std::none_of(outcome.games.begin(), outcome.games.end(),
                     [](const Game& g) { return g.set; }))
        return Refuse(outcome, Status::NotInstalled, "neither game is installed in " + prefix);
    struct stat st {};
    if (stat(userReg.c_str(), &st) != 0 || (st.st_mode & 0222) == 0 ||
        access(userReg.c_str(), W_OK) != 0)
        return Refuse(outcome, Status::Refused, userReg + " is read-only");

    std::vector<regwrite::Target> targets;
    for (const Game& g : outcome.games)
        if (g.set && !Already(file, g.index, speed))
            targets.push_back({GameTable::KeyPaths[g.index], GameTable::SpeedValueName, speed});
    if (targets.empty()) return outcome;
    const auto StillNone = [&]() -> std::string {
        const std::string server = running(prefix);
        return server.empty() ? "" : Running(prefix, server);
    };
    const regwrite::Written written =
        regwrite::Write(userReg, targets, stamp, id, StillNone, error, &lock, &file.keptBlocks);
    changed = written == regwrite::Written::Changed;
    if (written != regwrite::Written::Done) return Refuse(outcome, Status::Refused, error);
    // A Wine that started between the last look and the rename has read the old file, and
    // writes it back when it ends.
    if (const std::string server = running(prefix); !server.empty()) {
        outcome.status = Status::Overtaken;
        outcome.error = wine::RunningText(prefix, server) +
                        ", started while the speed was set: when it ends, Wine may save the old "
                        "value over the new one. Close it, then set the speed again";
    }
    return outcome;
}

} // namespace

Outcome Apply(const std::string& dir, uint32_t speed, std::optional<size_t> game,
              const FindServer& running, std::chrono::milliseconds wait, uint64_t stamp) {
    Outcome outcome;
    outcome.prefix = dir;
    for (size_t g = 0; g < GameTable::KeyPaths.size(); ++g)
        outcome.games.push_back({g, {}, false});
    std::error_code ec;
    outcome.prefix = fs::canonical(dir, ec).string();
    if (ec) return Refuse(outcome, Status::NoPrefix, dir + ": " + ec.message());
    // Another user's links and files are theirs to point anywhere, even at this user's own.
    if (const std::string why = wine::NotOwnedByYou(outcome.prefix); !why.empty())
        return Refuse(outcome, Status::Refused, why);
    // A wineserver saves the registry as it ends, and may still be saving when it no longer
    // counts as running: then the file is read again, a few times.
    for (int tries = 1;; ++tries) {
        bool changed = false;
        Outcome attempt = Attempt(outcome, speed, game, running, wait, stamp, changed);
        if (changed && tries < 3) continue;
        return attempt;
    }
}

Outcome Apply(const std::string& dir, uint32_t speed, std::optional<size_t> game,
              const wine::ServerPlaces& servers, std::chrono::milliseconds wait, uint64_t stamp) {
    return Apply(
        dir, speed, game,
        [&](const std::string& prefix) { return wine::RunningServerFor(prefix, servers); }, wait,
        stamp);
}

} // namespace speedwriter
