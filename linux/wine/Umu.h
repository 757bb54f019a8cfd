#pragma once
// umu-launcher's umu-run, as Lutris and umu-launcher's own users start a prefix with it: where
// umu-run is, which Proton it would run, and what that start would do to the prefix first.
// umu-run runs the Proton that PROTONPATH names (a folder, a folder name in Steam's
// compatibilitytools.d, or "GE-Proton": the newest release, fetched from GitHub when it is not
// installed) in the Steam runtime, with STEAM_COMPAT_DATA_PATH set to WINEPREFIX itself.

#include <string>
#include <vector>

namespace wine {

// umu-run as found in places ("" = on path, as execvp finds it): the first executable file; ""
// when there is none.
std::string FindUmuRun(const std::vector<std::string>& places, const std::string& path);

// Whether umu-run picks (and may first fetch) the Proton itself for this PROTONPATH: unset, or
// one of its codenames for the newest release (GE-Proton; newer umu-run also GE-Latest and
// UMU-Latest); otherwise PROTONPATH names a Proton folder, or a folder in Steam's
// compatibilitytools.d by name.
bool FetchesProton(const std::string& protonPath);

// The folders umu-run keeps its Protons in, in the order it looks at them when GitHub cannot be
// reached (umu_consts.py: UMU_COMPAT, STEAM_COMPAT), below the data home ($XDG_DATA_HOME).
std::vector<std::string> UmuProtonFolders(const std::string& dataHome);

// Why the player must agree before a start through umu-run that fetches its Proton:
// PROTONPATH=GE-Proton, or unset (codename "UMU-Proton"). umu-run first asks GitHub for the newest
// release and downloads it when it is newer than the one installed (newest, "" none), and a newer
// Proton upgrades the prefix; the player is always asked, since only that request tells.
std::string FetchedProtonQuestion(const std::string& codename, const std::string& newest,
                                  const std::string& prefix);

} // namespace wine
