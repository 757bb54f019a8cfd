#include "linux/places/Files.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

bool ReadFile(const std::string& file, uint64_t limit, std::string& text, Sink& sink) {
    std::string why;
    const inputfile::Status status = inputfile::Read(file, limit, text, why);
    if (status == inputfile::Status::Refused) Unreadable(file, why, sink);
    return status == inputfile::Status::Read;
}

void Unreadable(const std::string& file, const std::string& why, Sink& sink) {
    sink.Warn("cannot read " + file + ": " + why + ", skipped");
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
