#include "linux/places/Files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

bool ReadFile(const std::string& file, std::string& text, Sink& sink) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        const int error = errno;
        if (Exists(file)) sink.Warn("cannot read " + file + ": " + std::strerror(error));
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) {
        sink.Warn("cannot read " + file + ": read error");
        return false;
    }
    text = all.str();
    return true;
}

std::vector<std::string> Entries(const std::string& dir, Sink& sink, bool folders,
                                 const std::string& suffix) {
    std::vector<std::string> found;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        if (ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
            sink.Warn("cannot read " + dir + ": " + ec.message() + ", skipped");
        return found;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name.size() < suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::error_code kind;
        if (folders && !it->is_directory(kind)) continue;
        found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}
