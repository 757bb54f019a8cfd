#pragma once
// Proton as Steam starts it: the runtime a Proton requires, and whether it would upgrade a
// prefix first.

#include <string>
#include <vector>

namespace start {

// The prefix version a Proton sets up: CURRENT_PREFIX_VERSION in its proton script; "" when the
// script has none or cannot be read.
std::string ProtonPrefixVersion(const std::string& protonDir);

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

} // namespace start
