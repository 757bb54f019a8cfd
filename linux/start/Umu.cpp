/*
 * Works out how a start through umu-run would go: where umu-run is looked for and found, whether
 * it picks and may download its own Proton, which installed Proton is newest or named by
 * config_info, and what the player must be told before the prefix changes. The question builders
 * compare a Proton's own prefix version with the one the prefix last had, then fall back to Wine's
 * update check. Nothing is cached; every call reads the files again.
 */
#include "linux/start/Umu.h"

#include "linux/Programs.h"
#include "linux/start/Proton.h"
#include "linux/start/WineInstall.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace start {

namespace {

// A path counts only as a regular file this process may execute; a filesystem error counts as no
// program instead of throwing.
bool IsProgram(const std::string& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec) && access(file.c_str(), X_OK) == 0;
}

std::string Version(const std::string& version) {
    return version.empty() ? "(none)" : version;
}

} // namespace

// With setting /s and runtime /r the order is /s/umu-run, /s/umu_run.py, "", then umu-run and
// umu_run.py in /usr/local/share/umu, /usr/share/umu, /opt/umu and last /r/umu. An empty setting
// adds nothing, and "" stands for the $PATH lookup.
std::vector<std::string> LutrisUmuPlaces(const std::string& setting, const std::string& runtime) {
    std::vector<std::string> places;
    const auto in = [&places](const std::string& folder) {
        for (const char* entry : {"/umu-run", "/umu_run.py"})
            places.push_back(folder + entry);
    };
    if (!setting.empty()) in(setting);
    places.push_back("");
    for (const char* share : {"/usr/local/share", "/usr/share", "/opt"})
        in(std::string(share) + "/umu");
    in(runtime + "/umu");
    return places;
}

std::string FindUmuRun(const std::vector<std::string>& places, const std::string& path) {
    for (const std::string& place : places) {
        // A hit on path that is not executable, like a missing file, does not end the search: the
        // next place is tried.
        const std::string found = place.empty() ? FindInPath("umu-run", path) : place;
        if (!found.empty() && IsProgram(found)) return found;
    }
    return "";
}

bool FetchesProton(const std::string& protonPath) {
    return protonPath.empty() || protonPath == "GE-Proton" || protonPath == "GE-Latest" ||
           protonPath == "UMU-Latest";
}

std::vector<std::string> UmuProtonFolders(const std::string& dataHome) {
    return {dataHome + "/umu/compatibilitytools", dataHome + "/Steam/compatibilitytools.d"};
}

// Any entry, file or folder, whose name begins with name counts. strverscmp compares digit runs as
// numbers, so GE-Proton10-3 beats GE-Proton9-27 where text order would not. A folder that cannot
// be listed sets ec and ends its own loop, and a later folder is looked at only when the earlier
// ones have no match.
std::string NewestProton(const std::vector<std::string>& folders, const std::string& name) {
    for (const std::string& folder : folders) {
        std::error_code ec;
        std::string newest;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string entry = it->path().filename().string();
            if (entry.rfind(name, 0) != 0) continue;
            if (newest.empty() || strverscmp(entry.c_str(), newest.c_str()) > 0) newest = entry;
        }
        if (!newest.empty()) return folder + "/" + newest;
    }
    return "";
}

std::string ConfigInfoProton(const std::string& configInfo) {
    std::istringstream in(configInfo);
    std::string line;
    std::getline(in, line); // the prefix's version
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] != '/') continue;
        const size_t files = line.rfind("/files/");
        const size_t dist = line.rfind("/dist/");
        // The later mark wins: /p/dist/x/files/share/fonts/ gives /p/dist/x. A mark at position 0
        // would give an empty folder, so that line is passed over.
        const size_t at = files == std::string::npos  ? dist
                          : dist == std::string::npos ? files
                                                      : std::max(files, dist);
        if (at != std::string::npos && at > 0) return line.substr(0, at);
    }
    return "";
}

std::string ProtonUpdateQuestion(const std::string& name, const std::string& protonDir,
                                 const std::string& compatData, const std::string& wineInf,
                                 const std::string& prefix) {
    const std::string own = ProtonPrefixVersion(protonDir);
    const std::string current = CompatDataVersion(compatData);
    // The checks run in order: an unreadable Proton version, then one differing from the prefix's
    // (an empty one reads "from version (none) to 9.0-100"), and only when both match does Wine's
    // own update check decide.
    if (own.empty())
        return "it cannot be told whether Proton " + name +
               " first upgrades the prefix (no CURRENT_PREFIX_VERSION in " + protonDir +
               "/proton).";
    if (own != current)
        return name + " first upgrades the prefix from version " + Version(current) + " to " + own +
               ".";
    const UpdateVerdict verdict = WineWouldUpdate(wineInf, prefix);
    return verdict.update == Update::No ? "" : name + "'s Wine: " + verdict.why + ".";
}

std::string FetchedProtonQuestion(const std::string& codename, const std::string& newest,
                                  const std::string& prefix) {
    // The prefix doubles as the compatibility folder here. The function never returns an empty
    // text, so the player is asked on every path.
    const std::string current = Version(CompatDataVersion(prefix));
    if (newest.empty())
        return "umu-run first downloads the newest " + codename + " from GitHub (none is " +
               "installed), which then sets the prefix (version " + current + ") up as its own.";
    const std::string name = fs::path(newest).filename().string();
    std::string why = "umu-run first asks GitHub for the newest " + codename +
                      " and downloads it when it is newer than " + name +
                      ", the newest installed; a newer one upgrades the prefix";
    const std::string own = ProtonPrefixVersion(newest);
    if (own.empty() || own != CompatDataVersion(prefix))
        why += ", and " + name + " itself upgrades it too (from version " + current + " to " +
               Version(own) + ")";
    return why + ".";
}

std::string UmuText(const WineChoice& choice) {
    std::string text = choice.name + " through umu-run";
    // For a fetched Proton, program is the newest installed one, shown by file name; otherwise the
    // full program path is shown when set.
    if (FetchesProton(choice.protonPath))
        text += choice.program.empty()
                    ? " (none installed yet: umu-run downloads it)"
                    : " (" + fs::path(choice.program).filename().string() + " is installed)";
    else if (!choice.program.empty())
        text += " (" + choice.program + ")";
    return choice.note.empty() ? text : choice.note;
}

} // namespace start
