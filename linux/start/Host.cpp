/*
 * Fills a Host for this machine: the share folder from $QUORVEL_SHARE or beside the running
 * program, and the search path from SearchPath.
 */
#include "linux/start/Host.h"

#include "linux/files/Programs.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace start {

Host ThisHost() {
    Host host;
    if (const char* share = std::getenv("QUORVEL_SHARE")) {
        host.share = share;
    } else {
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        // Two levels above the program: /usr/bin/quorvel-wine gives /usr/share/quorvel; if the
        // link cannot be read, self is empty and share is the relative "share/quorvel".
        host.share = (self.parent_path().parent_path() / "share/quorvel").string();
    }
    host.path = SearchPath();
    return host;
}

} // namespace start
