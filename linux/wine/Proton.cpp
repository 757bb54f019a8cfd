/*
 * Reads what Proton and Steam leave on disk to tell where a prefix's Proton and runtime lie and
 * whether starting it would change the prefix. The sources are the proton script, a compatibility
 * folder's version and config_info, toolmanifest.vdf and Steam's app manifests. Every read goes
 * through Slurp with a size limit, so a missing file gives "" and an unreadable one is warned of
 * once and then treated as missing. ProtonUpdateQuestion compares ProtonPrefixVersion with
 * CompatDataVersion, and turns to WineWouldUpdate only when the two agree.
 */
#include "linux/wine/Proton.h"

#include "linux/files/InputFile.h"
#include "linux/files/Vdf.h"
#include "linux/wine/WineInstall.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace wine {

std::string PrefixInCompatFolder(const std::string& compatFolder) {
    return compatFolder + "/pfx";
}

// "/x/compatdata/7/pfx" gives "/x/compatdata/7"; any other last component gives "", and so does a
// trailing slash, whose filename is empty.
std::string CompatFolderAround(const std::string& prefix) {
    const fs::path path(prefix);
    return path.filename() == "pfx" ? path.parent_path().string() : "";
}

namespace {

// The text of a Proton's or Steam's file no larger than limit; "" when it is missing. One that
// cannot be read (a FIFO, a device, a larger file) is said on standard error, once, and the
// start goes on as without it.
void Unreadable(const fs::path& file, const std::string& why) {
    // Holds every path already warned of for the life of the process, so insert's second is true
    // only the first time a file fails.
    static std::set<std::string> said;
    if (said.insert(file.string()).second)
        std::cerr << "quorvel-wine: warning: cannot read " << file.string() << ": " << why
                  << ", skipped\n";
}

std::string Slurp(const fs::path& file, uint64_t limit) {
    std::string text, why;
    // Only a refusal is warned of; otherwise text is returned as Read left it.
    if (inputfile::Read(file.string(), limit, text, why) == inputfile::Status::Refused)
        Unreadable(file, why);
    return text;
}

// Steam's text KeyValues file, as Slurp reads it; empty (and said) when it is over a limit of
// the parse (its depth, its entries).
vdf::Node ReadVdf(const fs::path& file, uint64_t limit) {
    std::string overLimit;
    // When the parse hits a limit the whole tree is dropped, never a partial one, and the file is
    // reported like an unreadable one.
    vdf::Node root = vdf::ParseText(Slurp(file, limit), &overLimit);
    if (overLimit.empty()) return root;
    Unreadable(file, overLimit);
    return {};
}

std::string Trim(std::string s) {
    const char* blanks = " \t\r\n";
    // An all-blank string is emptied here; then find_last_not_of returns npos, npos + 1 wraps to
    // 0, and erase(0) is harmless. For example, "  9.0-100\r" becomes "9.0-100".
    s.erase(0, s.find_first_not_of(blanks));
    s.erase(s.find_last_not_of(blanks) + 1);
    return s;
}

} // namespace

std::string VersionOrNone(const std::string& version) {
    return version.empty() ? "(none)" : version;
}

// The proton script (Python) holds it as a top-level line, CURRENT_PREFIX_VERSION="9.0-100"; it
// upgrades a prefix whose compatdata/<id>/version (first line, stripped) differs, and sets up a
// new one where that file is missing.
std::string ProtonPrefixVersion(const std::string& protonDir) {
    std::istringstream in(Slurp(fs::path(protonDir) / "proton", inputfile::limit::ProtonScript));
    std::string line;
    const std::string key = "CURRENT_PREFIX_VERSION";
    while (std::getline(in, line)) {
        // Only lines beginning at column 0 with the key count, and the first such line wins.
        // CURRENT_PREFIX_VERSION_X=1 is skipped below because what follows the key does not start
        // with '='.
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = Trim(line.substr(key.size()));
        if (value.empty() || value[0] != '=') continue;
        value = Trim(value.substr(1));
        // Strips one matching pair of quotes, so '9.0-100' becomes 9.0-100; a lone quote character
        // (size 1) is kept as it is.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return "";
}

std::string CompatDataVersion(const std::string& compatData) {
    std::istringstream in(Slurp(fs::path(compatData) / "version", inputfile::limit::Small));
    std::string line;
    // Only the first line counts, so an empty or missing file gives "".
    std::getline(in, line);
    return Trim(line);
}

std::string RequiredTool(const std::string& protonDir) {
    const vdf::Node manifest =
        ReadVdf(fs::path(protonDir) / "toolmanifest.vdf", inputfile::limit::Small);
    const vdf::Node* root = manifest.Find("manifest");
    // A missing file, manifest block or key all give "".
    return root ? Trim(root->Get("require_tool_appid")) : "";
}

std::string ToolName(const std::string& appId) {
    if (appId == "1628350") return "Steam Linux Runtime 3.0 (sniper)";
    if (appId == "1391110") return "Steam Linux Runtime 2.0 (soldier)";
    if (appId == "1070560") return "Steam Linux Runtime 1.0 (scout)";
    return "the Steam tool with app id " + appId;
}

std::string FindTool(const std::string& appId, const std::vector<std::string>& libraries) {
    for (const std::string& library : libraries) {
        const fs::path steamapps = fs::path(library) / "steamapps";
        // Libraries are tried in order. One without this app's manifest, AppState, installdir or
        // _v2-entry-point is passed over so that a later library can supply the tool.
        const vdf::Node acf =
            ReadVdf(steamapps / ("appmanifest_" + appId + ".acf"), inputfile::limit::SteamManifest);
        const vdf::Node* state = acf.Find("AppState");
        if (!state) continue;
        const std::string installDir = state->Get("installdir");
        if (installDir.empty()) continue;
        const fs::path dir = steamapps / "common" / installDir;
        std::error_code ec;
        if (fs::is_regular_file(dir / "_v2-entry-point", ec)) return dir.string();
    }
    return "";
}

std::string ProtonWine(const std::string& protonDir) {
    std::error_code ec;
    // files is preferred to dist; when neither holds bin/wine, the files path is still returned.
    for (const char* dir : {"files", "dist"})
        if (fs::exists(fs::path(protonDir) / dir / "bin/wine", ec))
            return (fs::path(protonDir) / dir / "bin/wine").string();
    return (fs::path(protonDir) / "files/bin/wine").string();
}

std::string NewestProton(const std::vector<std::string>& folders, const std::string& name) {
    for (const std::string& folder : folders) {
        std::error_code ec;
        std::string newest;
        // An unreadable folder sets ec and ends the scan with no candidate, so the next folder is
        // tried.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string entry = it->path().filename().string();
            if (entry.rfind(name, 0) != 0) continue;
            // strverscmp compares digit runs as numbers, so GE-Proton10-3 beats GE-Proton9-27. A
            // later folder is never searched once an earlier one has any match, even if it holds a
            // newer one.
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
        // Only absolute paths name a Proton; blank lines, relative ones and a trailing \r are
        // ignored.
        if (line.empty() || line[0] != '/') continue;
        const size_t files = line.rfind("/files/");
        const size_t dist = line.rfind("/dist/");
        // Takes whichever marker lies furthest right, e.g. "/home/u/Proton 9.0/files/share/fonts/"
        // gives "/home/u/Proton 9.0". at > 0 rejects a line that starts with the marker itself.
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
    // Order matters: an unknown own version asks first, then a version mismatch (own "9.0-100", no
    // version file: "from version (none) to 9.0-100"), and only equal versions consult the Wine
    // update check.
    if (own.empty())
        return "it cannot be told whether Proton " + name +
               " first upgrades the prefix (no CURRENT_PREFIX_VERSION in " + protonDir +
               "/proton).";
    if (own != current)
        return name + " first upgrades the prefix from version " + VersionOrNone(current) + " to " +
               own + ".";
    const UpdateVerdict verdict = WineWouldUpdate(wineInf, prefix);
    return verdict.update == Update::No ? "" : name + "'s Wine: " + verdict.why + ".";
}

bool InsideFolder(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    std::error_code a, b;
    // Links in the existing part of each path are resolved, so a path reached through a link is
    // judged by where it really lies.
    const fs::path base = fs::weakly_canonical(folder, a), real = fs::weakly_canonical(path, b);
    if (a || b || base.empty()) return false;
    // The comparison is by path component, so "/a/bc" is not inside "/a/b", while the folder
    // itself counts as inside.
    return std::mismatch(base.begin(), base.end(), real.begin(), real.end()).first == base.end();
}

} // namespace wine
