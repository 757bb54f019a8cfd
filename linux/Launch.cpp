/*
 * Plans a start of quorvel.exe in a prefix and then replaces this process with Wine running it.
 * PlanLaunch chooses the wine program and checks, in order, that it is executable, that a 32-bit
 * prefix has a Wine able to run 32-bit code, and that the exe for the prefix's architecture is
 * installed. The first failed check sets error and returns. It also records whether the start
 * would update the prefix. Exec then sets WINEPREFIX and execs wine on the exe.
 */
#include "linux/Launch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace {

// Tries each ':'-separated entry of PATH in turn and returns the first executable candidate. An
// unset PATH is treated as /usr/bin:/bin. An empty result means nothing was found.
std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// $QUORVEL_SHARE wins. Otherwise the path is two levels up from the running executable plus
// share/quorvel, so /usr/bin/quorvel-wine gives /usr/share/quorvel.
std::string ShareFolder() {
    if (const char* share = std::getenv("QUORVEL_SHARE")) return share;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "share/quorvel").string();
}

} // namespace

// Resolves links first, then goes two folders up from the wine program: /opt/wine/bin/wine gives
// /opt/wine. If resolving fails, the path is used as given.
std::string WineRoot(const std::string& wine) {
    std::error_code ec;
    const fs::path real = fs::canonical(wine, ec);
    return (ec ? fs::path(wine) : real).parent_path().parent_path().string();
}

// Finding any one of these 32-bit parts under the root counts as able to run 32-bit programs.
bool CanRun32Bit(const std::string& root) {
    std::error_code ec;
    for (const char* unixSide : {"lib/wine/i386-unix", "lib/i386-linux-gnu/wine/i386-unix",
                                 "lib32/wine/i386-unix", "lib/wine/ntdll.dll.so"})
        if (fs::exists(fs::path(root) / unixSide, ec)) return true;
    return false;
}

// Compares the prefix's .update-timestamp with the modification time of wine.inf, in seconds.
// Without a wine.inf the answer is false. A missing or empty stamp gives true, and "disable" gives
// false.
bool WouldUpdate(const std::string& root, const std::string& prefix) {
    struct stat inf {};
    if (stat((fs::path(root) / "share/wine/wine.inf").c_str(), &inf) != 0) return false;
    std::ifstream in(fs::path(prefix) / ".update-timestamp");
    std::string stamp;
    if (!(in >> stamp)) return true;
    if (stamp == "disable") return false;
    return stamp != std::to_string(static_cast<long long>(inf.st_mtime));
}

Launch PlanLaunch(const Prefix& prefix, const std::string& winePath) {
    Launch launch;
    launch.prefix = prefix.path;
    std::error_code ec;
    // The order is: the --wine choice, then the prefix's own wine when that exists, then wine on
    // PATH.
    if (!winePath.empty())
        launch.wine = winePath;
    else if (!prefix.wine.empty() && fs::exists(prefix.wine, ec))
        launch.wine = prefix.wine;
    else
        launch.wine = FindInPath("wine");
    if (launch.wine.empty() || access(launch.wine.c_str(), X_OK) != 0) {
        launch.error = "no wine program" +
                       (launch.wine.empty() ? std::string(" on PATH") : " at " + launch.wine) +
                       "; install Wine (Debian, Ubuntu: the package wine) or name one with --wine";
        return launch;
    }
    const std::string root = WineRoot(launch.wine);
    const bool x86 = prefix.arch == "win32";
    if (x86 && !CanRun32Bit(root)) {
        launch.error = prefix.path + " is a 32-bit prefix and " + launch.wine +
                       " cannot run 32-bit programs; on Debian and Ubuntu the package wine32 "
                       "brings that (dpkg --add-architecture i386, then apt install wine32:i386)";
        return launch;
    }
    // A win32 prefix gets the x86 build; every other architecture gets the default one.
    launch.exe = ShareFolder() + (x86 ? "/x86/quorvel.exe" : "/quorvel.exe");
    if (!fs::exists(launch.exe, ec)) {
        launch.error = "Quorvel is not installed at " + launch.exe;
        return launch;
    }
    launch.updatesPrefix = WouldUpdate(root, prefix.path);
    return launch;
}

int Exec(const Launch& launch) {
    setenv("WINEPREFIX", launch.prefix.c_str(), 1);
    // execl returns only when it fails, with errno set by it. The exe is Wine's only argument.
    execl(launch.wine.c_str(), launch.wine.c_str(), launch.exe.c_str(),
          static_cast<char*>(nullptr));
    std::cerr << "quorvel-wine: cannot start " << launch.wine << ": " << std::strerror(errno)
              << "\n";
    return 3;
}
