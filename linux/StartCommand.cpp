// quorvel-wine [N | PREFIX]: Quorvel started in a prefix, the way its launcher starts its game.

#include "linux/Commands.h"

#include "linux/Ask.h"
#include "linux/Launch.h"
#include "linux/List.h"

#include <iostream>

namespace {

int Start(const Prefix& prefix, const Options& options) {
    const Launch launch = PlanLaunch(prefix, options.winePath);
    if (!launch.error.empty()) {
        ask::Tell(launch.error);
        return Refused;
    }
    for (const std::string& note : launch.notes)
        ask::Say(note);
    if (!launch.question.empty() && !options.allowUpdate &&
        !ask::YesNo(launch.question, "Start Quorvel anyway?")) {
        if (!ask::FromTerminal())
            ask::Say("not started; --allow-update starts it anyway, or --wine names another Wine");
        return Refused;
    }
    std::cout << "quorvel-wine: starting " << launch.Describe() << std::endl;
    return Exec(launch);
}

} // namespace

int StartCommand(const Options& options) {
    Found found = FindAll(options);
    if (!options.choice.empty()) {
        const std::optional<Prefix> chosen = NamedPrefix(options.choice, found);
        return chosen ? Start(*chosen, options) : Usage;
    }
    if (found.games.empty()) {
        ask::Tell("No Wine prefix holds either game's settings. " + LookedText(found.search),
                  ask::Tone::Info);
        return NothingFound;
    }
    if (found.games.size() == 1) return Start(*found.games[0], options);

    std::cout << "Several Wine prefixes hold the games:\n";
    PrintList(std::cout, found.games);
    std::vector<ask::Choice> choices;
    for (const Prefix* p : found.games)
        choices.push_back({p->number, p->path, p->origin, p->arch, StateText(p->games[0]),
                           StateText(p->games[1])});
    const ask::Chosen chosen = ask::Choose(choices);
    switch (chosen.kind) {
    case ask::Chosen::Number: return Start(found.prefixes[chosen.number - 1], options);
    case ask::Chosen::Invalid: return Usage;
    case ask::Chosen::Cancelled: break;
    }
    if (!ask::FromTerminal()) ask::Say("choose one: quorvel-wine N, or quorvel-wine PREFIX");
    return Refused;
}
