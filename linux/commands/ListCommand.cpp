// quorvel-wine --list [--all] [--json]

#include "linux/commands/ListCommand.h"

#include "linux/commands/Ask.h"
#include "linux/commands/PrefixText.h"
#include "linux/commands/PrefixChoice.h"

#include <iostream>

// --list goes with --all, --json and --search; --wine and --allow-update, which only a start
// uses, are let be; N or PREFIX and --game are not.
int ListCommand(const commands::Arguments& args) {
    using namespace commands;
    CommandLine line;
    if (const std::optional<int> status = ReadWithoutSet(args, line)) return *status;
    if (!line.operands.empty()) return Misused("--list takes no N or PREFIX");
    const bool all = line.Has(All);

    SearchResult found;
    if (!SearchHome(line.Values(SearchDir), found)) return NothingFound;
    const std::vector<const Prefix*>& shown = all ? found.every : found.games;
    if (shown.empty())
        ask::Say((all ? std::string("no Wine prefix found. ")
                      : std::string("no Wine prefix holds either game's settings (--all "
                                    "lists the others). ")) +
                 LookedText(found.search));
    if (line.Has(Json))
        PrintJson(shown);
    else
        PrintList(std::cout, shown);
    return shown.empty() ? NothingFound : Done;
}
