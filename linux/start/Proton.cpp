/*
 * Reads an installed Proton's own files to learn what starting it involves: the prefix version its
 * proton script sets up, the version a compatibility folder last had, the runtime tool its
 * manifest requires and where that tool lies, and where its Wine is. Each function reads its files
 * afresh and keeps no state, so they can be called in any order; a missing or unreadable file
 * yields an empty text, not an error.
 */
#include "linux/start/Proton.h"

#include "linux/Vdf.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace start {

namespace {

// Reads the file byte for byte; a file that cannot be opened gives an empty text.
std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An all-blank text ends up empty: the first erase removes it all, then npos plus one wraps to 0
// and the second erase does nothing.
std::string Trim(std::string s) {
    const char* blanks = " \t\r\n";
    s.erase(0, s.find_first_not_of(blanks));
    s.erase(s.find_last_not_of(blanks) + 1);
    return s;
}

} // namespace

// The proton script (Python) holds it as a top-level line, CURRENT_PREFIX_VERSION="9.0-100"; it
// upgrades a prefix whose compatdata/<id>/version (first line, stripped) differs, and sets up a
// new one where that file is missing.
std::string ProtonPrefixVersion(const std::string& protonDir) {
    std::ifstream in(fs::path(protonDir) / "proton");
    std::string line;
    const std::string key = "CURRENT_PREFIX_VERSION";
    while (std::getline(in, line)) {
        // Only a line with the key in its first column counts; a longer name such as
        // CURRENT_PREFIX_VERSION_X fails the '=' check below.
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = Trim(line.substr(key.size()));
        if (value.empty() || value[0] != '=') continue;
        value = Trim(value.substr(1));
        // Traced: CURRENT_PREFIX_VERSION = '9.0-100' leaves '9.0-100' after the key and '=', and
        // the matching quotes are cut to give 9.0-100; a lone or mismatched quote stays.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return "";
}

std::string CompatDataVersion(const std::string& compatData) {
    std::ifstream in(fs::path(compatData) / "version");
    std::string line;
    std::getline(in, line);
    return Trim(line);
}

std::string RequiredTool(const std::string& protonDir) {
    const vdf::Node manifest = vdf::ParseText(Slurp(fs::path(protonDir) / "toolmanifest.vdf"));
    const vdf::Node* root = manifest.Find("manifest");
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
        const vdf::Node acf = vdf::ParseText(Slurp(steamapps / ("appmanifest_" + appId + ".acf")));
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
    for (const char* dir : {"files", "dist"})
        if (fs::exists(fs::path(protonDir) / dir / "bin/wine", ec))
            return (fs::path(protonDir) / dir / "bin/wine").string();
    return (fs::path(protonDir) / "files/bin/wine").string();
}

} // namespace start
