#include "linux/start/Wineserver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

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

std::string RunningServer(const std::string& serverDir, const std::string& procRoot) {
    std::error_code ec;
    if (serverDir.empty() || !fs::is_directory(serverDir, ec)) return "";
    const fs::path wanted = fs::canonical(serverDir, ec);
    if (ec) return "";
    for (const fs::directory_entry& entry : fs::directory_iterator(procRoot, ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        // Other users' processes cannot be looked into: they are not this user's server.
        std::error_code linkError;
        const fs::path cwd = fs::read_symlink(entry.path() / "cwd", linkError);
        if (linkError || cwd != wanted) continue;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
        if (!linkError) return exe.string();
    }
    return "";
}

std::string WineBesideServer(const std::string& server) {
    // Replaced since it started (Wine updated under it): the Wine there now is another version.
    const std::string deleted = " (deleted)";
    if (server.size() > deleted.size() &&
        server.compare(server.size() - deleted.size(), deleted.size(), deleted) == 0)
        return "";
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

} // namespace start
