/*
 * Finds umu-run and tells which PROTONPATH values make umu-run choose and perhaps download the
 * Proton itself. It also lists the folders umu-run keeps Protons in and words the question put to
 * the player before such a start. The prefix itself is read as the compatibility folder, through
 * Proton.cpp's version readers.
 */
#include "linux/wine/Umu.h"

#include "linux/files/Programs.h"
#include "linux/wine/Proton.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace wine {

namespace {

bool IsProgram(const std::string& file) {
    std::error_code ec;
    // access checks execute permission for the real user id, so a file that exists but cannot be
    // run is passed over.
    return fs::is_regular_file(file, ec) && access(file.c_str(), X_OK) == 0;
}

} // namespace

std::string FindUmuRun(const std::vector<std::string>& places, const std::string& path) {
    for (const std::string& place : places) {
        // An empty place means a search of path; a place that is not an executable file falls
        // through to the next one.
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

std::string FetchedProtonQuestion(const std::string& codename, const std::string& newest,
                                  const std::string& prefix) {
    // The prefix is read as its own compatibility data, since umu-run sets STEAM_COMPAT_DATA_PATH
    // to WINEPREFIX.
    const std::string current = VersionOrNone(CompatDataVersion(prefix));
    if (newest.empty())
        return "umu-run first downloads the newest " + codename + " from GitHub (none is " +
               "installed), which then sets the prefix (version " + current + ") up as its own.";
    const std::string name = fs::path(newest).filename().string();
    std::string why = "umu-run first asks GitHub for the newest " + codename +
                      " and downloads it when it is newer than " + name +
                      ", the newest installed; a newer one upgrades the prefix";
    const std::string own = ProtonPrefixVersion(newest);
    // The second clause is added when the installed Proton's version is unknown or differs from
    // the prefix's, e.g. own "" gives "to version (none)".
    if (own.empty() || own != CompatDataVersion(prefix))
        why += ", and " + name + " itself upgrades it too (from version " + current + " to " +
               VersionOrNone(own) + ")";
    return why + ".";
}

} // namespace wine
