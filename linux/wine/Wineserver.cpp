#include "linux/wine/Wineserver.h"

#include "linux/files/InputFile.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace wine {

namespace {

// server-<st_dev>-<st_ino> of a folder, both in hexadecimal, as Wine names its server folder.
std::string ServerName(const struct stat& st) {
    char name[64];
    std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return name;
}

// " (deleted)": how /proc names a program replaced, or a folder removed, since it was opened.
const std::string Deleted = " (deleted)";

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string WithoutDeleted(std::string path) {
    if (EndsWith(path, Deleted)) path.resize(path.size() - Deleted.size());
    return path;
}

bool IsServerProgram(const std::string& exe) {
    const std::string name = fs::path(WithoutDeleted(exe)).filename().string();
    return name == "wineserver" || name == "wineserver64" || name == "wineserver32";
}

// Whether the process whose /proc folder is dir runs as uid: the real and the effective uid of
// its status. Only where it has no status, the owner of dir (which is root for a process that
// may not be looked into, whoever runs it: never taken alone when the status says more).
bool RunsAs(const fs::path& dir, uid_t uid) {
    std::string status, why;
    switch (inputfile::Read((dir / "status").string(), 1 << 16, status, why)) {
    case inputfile::Status::Read: {
        const size_t at = status.find("\nUid:");
        if (at == std::string::npos) return false;
        std::istringstream ids(status.substr(at + 5, status.find('\n', at + 1) - at - 5));
        unsigned long real = 0, effective = 0;
        return ids >> real >> effective && real == uid && effective == uid;
    }
    case inputfile::Status::Missing: {
        struct stat st {};
        return stat(dir.c_str(), &st) == 0 && st.st_uid == uid;
    }
    case inputfile::Status::Refused: break;
    }
    return false;
}

// A folder as Wine accepts a server folder: a real folder (not a link) of uid that nobody else
// may enter.
bool Private(const struct stat& st, uid_t uid) {
    return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

// Debian's Wine: the base folder's name as the prefix's `wineserver` file keeps it (one name,
// as mkdtemp made it, e.g. wine-kvBv6t), or "" when the prefix has none.
std::string DebianBaseName(const std::string& prefix) {
    std::string text, why;
    if (inputfile::Read((fs::path(prefix) / "wineserver").string(), 4096, text, why) !=
        inputfile::Status::Read)
        return "";
    std::string name = text.substr(0, text.find('\n'));
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
        name.pop_back();
    // Anything but one plain name is not what Debian's Wine writes: no folder to look in.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return "";
    return name;
}

} // namespace

std::string ServerBase() {
    return "/tmp/.wine-" + std::to_string(getuid());
}

std::string TempBase() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

std::string ServerDir(const std::string& prefix, const std::string& serverBase) {
    struct stat st {};
    if (stat(prefix.c_str(), &st) != 0) return "";
    return serverBase + "/" + ServerName(st);
}

RunningServer FindRunningServer(const std::string& prefix, const ServerPlaces& places) {
    struct stat home {};
    if (stat(prefix.c_str(), &home) != 0) return {};
    const std::string name = ServerName(home);
    const uid_t uid = getuid();
    // The folders a Wine started from here would look in, as the server made them.
    std::vector<std::pair<dev_t, ino_t>> here;
    std::vector<std::string> layouts = {places.serverBase + "/" + name};
    if (const std::string debian = DebianBaseName(prefix); !debian.empty())
        layouts.push_back(places.tempBase + "/" + debian + "/" + name);
    for (const std::string& dir : layouts)
        if (struct stat st{}; lstat(dir.c_str(), &st) == 0 && Private(st, uid))
            here.emplace_back(st.st_dev, st.st_ino);

    std::error_code ec;
    for (fs::directory_iterator it(places.procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& dir = it->path();
        const std::string pid = dir.filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        // Other users' processes cannot be looked into, unless by root: they are not this
        // user's server either way.
        std::error_code linkError;
        const std::string exe = fs::read_symlink(dir / "exe", linkError).string();
        // A client connecting, or a process started there that has not become the server yet.
        if (linkError || !IsServerProgram(exe) || !RunsAs(dir, uid)) continue;
        // The folder itself, in whatever mount namespace the process has.
        struct stat cwd {};
        if (stat((dir / "cwd").c_str(), &cwd) != 0) continue;
        // While it saves the registry (flush_registry, periodic_save in server/registry.c) the
        // server works in the prefix folder itself: its own folder is then not known.
        if (S_ISDIR(cwd.st_mode) && cwd.st_dev == home.st_dev && cwd.st_ino == home.st_ino)
            return {exe, !here.empty()};
        // Its name as the process sees it: the path may lie in another namespace's /tmp.
        const fs::path where = fs::read_symlink(dir / "cwd", linkError);
        if (linkError || fs::path(WithoutDeleted(where.string())).filename() != name ||
            !Private(cwd, uid))
            continue;
        const bool reachable = std::find(here.begin(), here.end(),
                                         std::make_pair(cwd.st_dev, cwd.st_ino)) != here.end();
        return {exe, reachable};
    }
    return {};
}

std::string RunningServerFor(const std::string& prefix, const std::string& serverBase,
                             const std::string& procRoot, const std::string& tempBase) {
    return FindRunningServer(prefix, {serverBase, procRoot, tempBase}).program;
}

std::string RunningServerFor(const std::string& prefix, const ServerPlaces& places) {
    return FindRunningServer(prefix, places).program;
}

std::string UnreachableText(const std::string& prefix, const std::string& program) {
    return RunningText(prefix, program) +
           " in another sandbox or with another temporary folder than this one (a Flatpak's or "
           "Snap's launcher has its own /tmp): a Wine started from here cannot join it, and a "
           "second one would save its own registry over the game's. Close it, then start "
           "Quorvel again";
}

std::string NotOwnedByYou(const std::string& prefix) {
    struct stat st {};
    if (stat(prefix.c_str(), &st) != 0 || st.st_uid == getuid()) return "";
    const passwd* owner = getpwuid(st.st_uid);
    const std::string whose =
        owner ? std::string(owner->pw_name) : "uid " + std::to_string(st.st_uid);
    return "'" + prefix + "' is not owned by you (its owner: " + whose +
           "), and Wine runs only in a prefix of its own user's: run quorvel-wine as " + whose;
}

std::string WineBesideServer(const std::string& server) {
    // Replaced since it started (Wine updated under it): the Wine there now is another version.
    if (EndsWith(server, Deleted)) return "";
    const fs::path dir = fs::path(server).parent_path();
    // A wineserver64 (Debian's) has its loader as wine64 beside it.
    const bool wide = fs::path(server).filename() == "wineserver64";
    const char* const names[2][2] = {{"wine", "wine64"}, {"wine64", "wine"}};
    for (const char* name : names[wide]) {
        const fs::path wine = dir / name;
        if (access(wine.c_str(), X_OK) == 0) return wine.string();
    }
    return "";
}

std::string RunningText(const std::string& prefix, const std::string& server) {
    return "a program (the game, or another) is running in " + prefix + " (its wineserver is " +
           server + ")";
}

} // namespace wine
