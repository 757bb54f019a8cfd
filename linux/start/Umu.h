#pragma once
// umu-launcher's umu-run, as Lutris and umu-launcher's own users start a prefix with it: where
// umu-run is, which Proton it would run, and what that start would do to the prefix first.
// umu-run runs the Proton that PROTONPATH names (a folder, a folder name in Steam's
// compatibilitytools.d, or "GE-Proton": the newest release, fetched from GitHub when it is not
// installed) in the Steam runtime, with STEAM_COMPAT_DATA_PATH set to WINEPREFIX itself.

#include "linux/places/Place.h"

#include <string>
#include <vector>

namespace start {

// Where Lutris looks for umu-run, in its order (lutris/util/wine/proton.py, get_umu_path): the
// folder of its umu_path setting, $PATH (""), then the umu folders below /usr/local/share,
// /usr/share, /opt and its own runtime folder; in each folder umu-run, else umu_run.py.
std::vector<std::string> LutrisUmuPlaces(const std::string& setting, const std::string& runtime);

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

// The same for a start through umu-run that fetches its Proton: PROTONPATH=GE-Proton, or unset
// (codename "UMU-Proton"). umu-run first asks GitHub for the newest release and downloads it when
// it is newer than the one installed (newest, "" none), and a newer Proton upgrades the prefix;
// the player is always asked, since only that request tells.
std::string FetchedProtonQuestion(const std::string& codename, const std::string& newest,
                                  const std::string& prefix);

// How the list names a start through umu-run: "GE-Proton through umu-run (GE-Proton9-20 is
// installed)"; the choice's note instead when it has one (which then says it).
std::string UmuText(const WineChoice& choice);

} // namespace start
