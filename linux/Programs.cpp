/*
 * Looks up a program in a colon-separated search path the way execvp would, without running it.
 */
#include "linux/Programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

std::string SearchPath() {
    const char* path = std::getenv("PATH");
    return path ? path : "/usr/local/bin:/usr/bin:/bin";
}

std::string FindInPath(const std::string& name, const std::string& path) {
    size_t start = 0;
    // The <= lets a path ending in ':' produce a final empty folder, which is then skipped.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string folder = path.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) continue;
        const std::string file = folder + "/" + name;
        struct stat st {};
        // Only a regular file that this process may execute counts, so folders and non-executable
        // files are passed by.
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
            return file;
    }
    return "";
}
