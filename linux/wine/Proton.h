#pragma once
// Proton as Steam starts it: the runtime a Proton requires, which Proton set a prefix up, the
// newest one installed, and whether it would upgrade a prefix first.

#include <string>
#include <vector>

namespace wine {

// Proton keeps a prefix in pfx inside its compatibility folder (Steam's compatdata/N, Heroic's
// folder of a Proton game, what $STEAM_COMPAT_DATA_PATH names): the prefix in compatFolder.
std::string PrefixInCompatFolder(const std::string& compatFolder);

// The compatibility folder that holds prefix, when prefix is such a folder's pfx; else "".
std::string CompatFolderAround(const std::string& prefix);

// The prefix version a Proton sets up: CURRENT_PREFIX_VERSION in its proton script; "" when the
// script has none or cannot be read.
std::string ProtonPrefixVersion(const std::string& protonDir);

// version, or "(none)" when it is empty, for messages.
std::string VersionOrNone(const std::string& version);

// The version a prefix was last set up with: the first line of compatdata/<id>/version, "" when
// there is none.
std::string CompatDataVersion(const std::string& compatData);

// The app id of the tool this Proton runs inside (toolmanifest.vdf's require_tool_appid), ""
// when it requires none.
std::string RequiredTool(const std::string& protonDir);

// The players' name for a runtime's app id: "Steam Linux Runtime 3.0 (sniper)", ...
std::string ToolName(const std::string& appId);

// The installed tool's folder (appmanifest_<id>.acf's installdir under steamapps/common) in the
// first of libraries that has it with its _v2-entry-point, or "".
std::string FindTool(const std::string& appId, const std::vector<std::string>& libraries);

// The Wine inside a Proton (files/bin/wine, or dist/bin/wine before Proton 5.13): for judging
// its layout only; Proton's own Wine is never started bare.
std::string ProtonWine(const std::string& protonDir);

// The newest Proton in folders whose name starts with name ("GE-Proton"), numbers compared as
// numbers (GE-Proton10-3 after GE-Proton9-27), the first folder that has one winning, as umu-run
// picks one offline; "" when none is installed.
std::string NewestProton(const std::vector<std::string>& folders, const std::string& name);

// The folder of the Proton that a compatibility folder's config_info names (after the prefix's
// version, paths inside it such as "<Proton>/files/share/fonts/"; older: "<Proton>/dist/..."), or
// "" when it names none.
std::string ConfigInfoProton(const std::string& configInfo);

// Why the player must agree before the Proton in protonDir (named name) runs in prefix, whose
// compatibility folder is compatData: Proton upgrades a prefix whose version is not its own, and
// else its Wine may update the prefix (wineInf is the Proton's wine.inf); "" when neither.
std::string ProtonUpdateQuestion(const std::string& name, const std::string& protonDir,
                                 const std::string& compatData, const std::string& wineInf,
                                 const std::string& prefix);

// Whether path lies in folder or below it, as the disk resolves both. A Proton that a prefix's
// config_info names inside the prefix's own compatibility folder (its drive_c, say), where the
// prefix's Windows programs can write, is never taken as the prefix's Proton.
bool InsideFolder(const std::string& path, const std::string& folder);

} // namespace wine
