#include "linux/start/Wineserver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace start {

std::string ServerDir(const std::string& prefix, const std::string& serverBase) {
    struct stat st {};
    if (stat(prefix.c_str(), &st) != 0) return "";
    char name[64];
    std::snprintf(name, sizeof name, "/server-%llx-%llx",
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return serverBase + name;
}

std::string ServerBase() {
    return "/tmp/.wine-" + std::to_string(getuid());
}

std::string TempBase() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

namespace {

// " (deleted)": how /proc names a program replaced since it started.
const std::string Deleted = " (deleted)";

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Debian's Wine: the base folder's name as the prefix's `wineserver` file keeps it (one name,
// as mkdtemp made it, e.g. wine-kvBv6t), or "" when the prefix has none.
std::string DebianBaseName(const std::string& prefix) {
    std::ifstream in(fs::path(prefix) / "wineserver", std::ios::binary);
    std::string name;
    if (!in || !std::getline(in, name)) return "";
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
        name.pop_back();
    // Anything but one plain name is not what Debian's Wine writes: no folder to look in.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return "";
    return name;
}

bool IsServerProgram(std::string exe) {
    if (EndsWith(exe, Deleted)) exe.resize(exe.size() - Deleted.size());
    const std::string name = fs::path(exe).filename().string();
    return name == "wineserver" || name == "wineserver64" || name == "wineserver32";
}

} // namespace

std::string RunningServerFor(const std::string& prefix, const std::string& serverBase,
                             const std::string& procRoot, const std::string& tempBase) {
    const std::string upstream = ServerDir(prefix, serverBase);
    if (upstream.empty()) return "";
    std::vector<std::string> candidates = {upstream};
    if (const std::string debian = DebianBaseName(prefix); !debian.empty())
        candidates.push_back(ServerDir(prefix, tempBase + "/" + debian));
    std::vector<fs::path> dirs;
    for (const std::string& dir : candidates) {
        // /proc names a process's folder by its real path.
        std::error_code ec;
        if (fs::is_directory(dir, ec)) dirs.push_back(fs::canonical(dir, ec));
    }
    if (dirs.empty()) return "";
    // While it saves the registry (flush_registry, periodic_save in server/registry.c) the
    // server works in the prefix folder itself.
    std::error_code ec;
    if (const fs::path real = fs::canonical(prefix, ec); !ec) dirs.push_back(real);
    for (const fs::directory_entry& entry : fs::directory_iterator(procRoot, ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        // Other users' processes cannot be looked into: they are not this user's server.
        std::error_code linkError;
        const fs::path cwd = fs::read_symlink(entry.path() / "cwd", linkError);
        if (linkError || std::find(dirs.begin(), dirs.end(), cwd) == dirs.end()) continue;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
        // A client connecting, or a process started there that has not become the server yet.
        if (!linkError && IsServerProgram(exe.string())) return exe.string();
    }
    return "";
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

std::string RunningServerFor(const std::string& prefix, const ServerPlaces& places) {
    return RunningServerFor(prefix, places.serverBase, places.procRoot, places.tempBase);
}

std::string RunningText(const std::string& prefix, const std::string& server) {
    return "a program (the game, or another) is running in " + prefix + " (its wineserver is " +
           server + ")";
}

} // namespace start
