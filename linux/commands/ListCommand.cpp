// quorvel-wine --list [--all] [--json]

#include "linux/commands/ListCommand.h"

#include "linux/commands/Ask.h"
#include "linux/commands/PrefixText.h"
#include "linux/commands/PrefixChoice.h"

#include <iostream>

int ListCommand(const Options& options) {
    Found found;
    if (!FindAll(options.search, found)) return NothingFound;
    const std::vector<const Prefix*>& shown = options.all ? found.every : found.games;
    if (shown.empty())
        ask::Say((options.all ? std::string("no Wine prefix found. ")
                              : std::string("no Wine prefix holds either game's settings (--all "
                                            "lists the others). ")) +
                 LookedText(found.search));
    if (options.json)
        PrintJson(shown);
    else
        PrintList(std::cout, shown);
    return shown.empty() ? NothingFound : Done;
}
