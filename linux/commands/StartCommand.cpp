// quorvel-wine [N | PREFIX]: Quorvel started in a prefix, the way its launcher starts its game.

#include "linux/commands/StartCommand.h"

#include "linux/files/AtomicFile.h"
#include "linux/commands/Ask.h"
#include "linux/start/Launch.h"
#include "linux/commands/PrefixText.h"
#include "linux/commands/PrefixChoice.h"
#include "linux/files/Programs.h"
#include "linux/files/Text.h"

#include <cstring>
#include <ctime>
#include <iostream>

namespace {

// A copy of file beside it, as NAME.damaged-DATE (then -2, -3, ... when one is there already),
// with the file's permissions; its path, or "" with the reason in error.
std::string KeepCopy(const std::string& file, std::string& error) {
    char date[16] = "";
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
    const std::string name = file.substr(file.rfind('/') + 1) + ".damaged-" + date;
    return atomicfile::Copy(
        file, [&](int n) { return n > 1 ? name + "-" + std::to_string(n) : name; }, error);
}

// Wine drops what it cannot read of a damaged registry file and, when it saves the registry,
// writes the file again without it. So a start there is asked about first, and a copy of each
// damaged file is kept when the player says yes; otherwise (or with nobody to ask) nothing
// starts and nothing is written.
bool KeepDamaged(const Prefix& prefix) {
    if (prefix.damaged.empty()) return true;
    std::string detail, names;
    for (const auto& [file, line] : prefix.damaged) {
        detail += text::Shown(prefix.path) + "/" + file + " is damaged at line " +
                  std::to_string(line) +
                  ": Wine will leave out what it cannot read there and, when it saves the "
                  "registry, write " +
                  file + " again without it.\n";
        names += (names.empty() ? "" : " and ") + file;
    }
    if (!ask::YesNo(detail, "Keep a copy of " + names +
                                " beside it (NAME.damaged-DATE), then start Quorvel?")) {
        ask::Say("not started; " + names + " unchanged");
        return false;
    }
    for (const auto& [file, line] : prefix.damaged) {
        std::string error;
        const std::string copy = KeepCopy(prefix.path + "/" + file, error);
        if (copy.empty()) {
            ask::Tell("cannot keep a copy of " + file + ", so Quorvel is not started: " + error);
            return false;
        }
        ask::Say("kept a copy of " + file + " as " + copy);
    }
    return true;
}

// What a start reads from the command line.
struct StartOptions {
    std::string choice;   // N or PREFIX; empty when not given
    std::string winePath; // --wine
    bool allowUpdate = false;
};

int Start(const Prefix& prefix, const StartOptions& options) {
    const start::Launch launch = start::PlanLaunch(prefix, options.winePath, start::ThisHost());
    if (!launch.error.empty()) {
        ask::Tell(text::Shown(launch.error));
        return Refused;
    }
    if (!KeepDamaged(prefix)) return Refused;
    for (const std::string& note : launch.notes)
        ask::Say(text::Shown(note));
    if (!launch.question.empty() && !options.allowUpdate &&
        !ask::YesNo(launch.question, "Start Quorvel anyway?")) {
        if (!ask::FromTerminal())
            ask::Say("not started; --allow-update starts it anyway, or --wine names another Wine");
        return Refused;
    }
    if (!launch.outside.empty() && !ask::YesNo(launch.outside, "Run it outside the sandbox?")) {
        if (!ask::FromTerminal()) ask::Say("not started; --wine names another Wine");
        return Refused;
    }
    std::cout << "quorvel-wine: starting " << text::Shown(launch.Describe()) << std::endl;
    const int error = Exec(launch.argv, launch.set, launch.unset);
    std::cerr << "quorvel-wine: cannot start " << launch.argv[0] << ": " << std::strerror(error)
              << "\n";
    return Refused;
}

} // namespace

// A start goes with --search, --wine, --allow-update and one N or PREFIX; --all and --json go
// with --list, --game with --set.
int StartCommand(const commands::Arguments& args) {
    using namespace commands;
    CommandLine line;
    if (const std::optional<int> status = ReadWithoutSet(args, line)) return *status;
    if (line.Has(All) || line.Has(Json)) return Misused("--all and --json go with --list");
    const StartOptions options{line.operands.empty() ? "" : line.operands[0], line.Value(Wine),
                               line.Has(AllowUpdate)};

    SearchResult found;
    if (!SearchHome(line.Values(SearchDir), found)) return NothingFound;
    if (!options.choice.empty()) {
        const std::optional<Prefix> chosen = NamedPrefix(options.choice, found);
        return chosen ? Start(*chosen, options) : Usage;
    }
    // Without a terminal the warnings, said on standard error already, go into the dialog too:
    // a folder that could not be read may be the one the player looks for.
    const std::string warnings = ask::FromTerminal() ? "" : WarningsText(found.search);
    if (found.games.empty()) {
        ask::Tell("No Wine prefix holds either game's settings. " + LookedText(found.search) +
                      (warnings.empty() ? "" : "\n" + warnings),
                  ask::Tone::Info);
        return NothingFound;
    }
    if (found.games.size() == 1) return Start(*found.games[0], options);

    std::cout << "Several Wine prefixes hold the games:\n";
    PrintList(std::cout, found.games);
    std::vector<ask::Choice> choices;
    for (const Prefix* p : found.games) {
        std::vector<std::string> games;
        for (const regfile::SpeedState& game : p->games)
            games.push_back(StateText(game));
        choices.push_back({p->number, p->path,
                           p->damaged.empty() ? p->origin : p->origin + "; " + DamageText(*p),
                           p->arch, games});
    }
    const ask::Chosen chosen = ask::Choose(choices, warnings);
    switch (chosen.kind) {
    case ask::Chosen::Number: return Start(found.prefixes[chosen.number - 1], options);
    case ask::Chosen::Invalid: return Usage;
    case ask::Chosen::Cancelled: break;
    }
    ask::Say(ask::FromTerminal() ? "nothing started"
                                 : "choose one: quorvel-wine N, or quorvel-wine PREFIX");
    return Refused;
}
