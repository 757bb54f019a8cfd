/*
 * Turns the Wine a prefix's launcher names into what a start runs, and words that result for the
 * list. ChooseWine tries the launcher's own wine program or Proton script first; only when it
 * cannot be executed does the system's wine from path stand in, with the named one kept as
 * missing. Umu choices go through ThroughUmu, where nothing stands in. WineText reads both the
 * choice and the WineToUse that ChooseWine made from it.
 */
#include "linux/wine/WineToUse.h"

#include "linux/files/Programs.h"
#include "linux/wine/Umu.h"

#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace wine {

namespace {

// An empty name never counts; otherwise it must be executable by this process.
bool Runs(const std::string& program) {
    return !program.empty() && access(program.c_str(), X_OK) == 0;
}

// umu-run, and the Proton it runs: the one PROTONPATH names, or the newest of its kind installed,
// which it first fetches when there is none.
WineToUse ThroughUmu(const WineChoice& choice, const std::string& path) {
    WineToUse use;
    use.launchers = true;
    use.program = FindUmuRun(choice.umuPlaces, path);
    if (use.program.empty()) use.missing = "umu-run";
    const bool fetched = FetchesProton(choice.protonPath);
    // When no Proton is installed and umu-run fetches one, its name (e.g. "GE-Proton") stands for
    // the folder.
    use.proton = choice.program.empty() && fetched ? choice.name : choice.program;
    // A missing umu-run is reported ahead of a missing proton script.
    if (!fetched && !Runs(choice.program + "/proton") && use.missing.empty())
        use.missing = choice.program + "/proton";
    // What the launcher's files name but is not installed outranks both.
    if (!choice.named.empty()) use.missing = choice.named;
    // A Proton that umu-run would first download leaves program empty, so it never counts as
    // installed.
    use.installed = use.missing.empty() && !choice.program.empty();
    return use;
}

} // namespace

WineToUse ChooseWine(const WineChoice& choice, const std::string& path) {
    if (choice.kind == WineChoice::Kind::Umu) return ThroughUmu(choice, path);
    WineToUse use;
    const bool proton = choice.kind == WineChoice::Kind::Proton;
    if (proton || choice.kind == WineChoice::Kind::Wine) {
        const std::string wanted = proton ? choice.program + "/proton" : choice.program;
        if (Runs(wanted)) {
            use.program = wanted;
            use.proton = proton ? choice.program : "";
            use.launchers = use.installed = true;
            return use;
        }
        use.missing = wanted;
    }
    // Reached for System, Unnamed, and a named Wine or Proton that does not run; launchers stays
    // false.
    use.program = FindInPath("wine", path);
    std::error_code ec;
    // A 64-bit bottle's system Wine: /usr/bin/wine becomes /usr/bin/wine64 when that file exists.
    if (choice.kind == WineChoice::Kind::System && choice.wine64 && !use.program.empty() &&
        fs::exists(use.program + "64", ec))
        use.program += "64";
    use.installed = use.missing.empty();
    return use;
}

std::string WineText(const WineChoice& choice, const WineToUse& use) {
    std::string text;
    const bool proton = choice.kind == WineChoice::Kind::Proton;
    if (choice.kind == WineChoice::Kind::Umu) {
        text = choice.name + " through umu-run";
        // As Lutris says it, which then starts nothing; nor does a start here.
        if (use.missing == "umu-run")
            text += ", which is not installed: install umu to use Proton (nothing starts the "
                    "game until then)";
        else if (FetchesProton(choice.protonPath))
            text += choice.program.empty()
                        ? " (none installed yet: umu-run downloads it)"
                        : " (" + fs::path(choice.program).filename().string() + " is installed)";
        else if (!choice.program.empty())
            text += " (" + choice.program + ")";
    } else if (use.launchers) {
        text = proton ? "Proton " + use.proton : "Wine " + use.program;
        if (!proton && !choice.runtime.empty())
            text += " in the Steam runtime " + fs::path(choice.runtime).parent_path().string();
    } else {
        const std::string system =
            use.program.empty() ? "no Wine found" : "the system's Wine " + use.program;
        // E.g. "Wine /opt/w/bin/wine (not installed; the system's Wine /usr/bin/wine)".
        text = use.missing.empty() ? system
                                   : (proton ? "Proton " : "Wine ") + choice.program +
                                         " (not installed; " + system + ")";
    }
    return choice.note.empty() ? text : choice.note + " " + text;
}

} // namespace wine
