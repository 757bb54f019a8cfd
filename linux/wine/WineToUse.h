#pragma once
// The one choice of the Wine a start in a prefix uses when no Wine runs there and the player names
// none, and its one wording: the list, its JSON and the start all take it from here.

#include "linux/wine/WineChoice.h"

#include <string>

namespace wine {

struct WineToUse {
    // What a start runs: a wine program, a Proton's proton script, or umu-run; "" when there is
    // nothing to run (no Wine found, umu-run not installed).
    std::string program;
    // Proton and umu-run starts: the Proton's folder, or the name of the Proton umu-run downloads
    // when none is installed; "" otherwise.
    std::string proton;
    bool launchers = false; // the launcher's own choice (else the system's wine stands in)
    std::string missing;    // what the launcher names but is not installed
    // Everything the start runs is on the disk: nothing is missing, nothing downloaded first.
    bool installed = false;
};

// The Wine or Proton the prefix's launcher names, when that is installed; else the system's wine,
// found on path; else none. umu-run starts keep their Proton: nothing else stands in for them.
WineToUse ChooseWine(const WineChoice& choice, const std::string& path);

// As the list says it: "Wine PATH", "Wine PATH in the Steam runtime FOLDER", "Proton FOLDER", "the
// system's Wine PATH", "no Wine found", "GE-Proton through umu-run (GE-Proton9-20 is installed)",
// or that umu-run is not installed (no start then, as in Lutris: "Install umu to use Proton"), a
// launcher's Wine that is missing with what stands in for it; after the choice's note, when it has
// one.
std::string WineText(const WineChoice& choice, const WineToUse& use);

} // namespace wine
