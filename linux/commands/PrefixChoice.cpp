/*
 * Builds the search of this user's home from the process environment, runs FindPrefixes, and keeps
 * two pointer lists over the prefixes it finds; NamedPrefix then turns a command line's N or
 * PREFIX into one prefix, and the two text helpers format the search's warnings and the places it
 * looked at.
 */
#include "linux/commands/PrefixChoice.h"

#include "linux/commands/Ask.h"
#include "linux/files/Text.h"

#include <pwd.h>
#include <unistd.h>

extern char** environ;

bool IsListNumber(const std::string& choice) {
    return !choice.empty() && choice.find_first_not_of("0123456789") == std::string::npos;
}

bool SearchHome(const std::vector<std::string>& extra, SearchResult& found) {
    Home& home = found.search.home;
    // Every variable is copied; an entry with no '=' is skipped, and a value keeps any later '='.
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        const size_t equals = entry.find('=');
        if (equals != std::string::npos)
            home.env.emplace(entry.substr(0, equals), entry.substr(equals + 1));
    }
    home.dir = home.Env("HOME");
    // Without HOME every place would be looked for below "/": the home that the password
    // database gives this user instead, as the shell does.
    if (home.dir.empty()) {
        const passwd* user = getpwuid(getuid());
        if (!user || !user->pw_dir || !*user->pw_dir) {
            ask::Tell("HOME is not set, and the password database names no home for this user: "
                      "set HOME to your home folder");
            return false;
        }
        home.dir = user->pw_dir;
        ask::Say("HOME is not set; looking in " + home.dir +
                 ", this user's home in the password "
                 "database");
    }
    home.extra = extra;
    found.prefixes = FindPrefixes(found.search);
    for (const std::string& warning : found.search.warnings)
        ask::Say("warning: " + text::Shown(warning));
    // games and every point into found.prefixes, so that vector must not change after this, and a
    // copy of found would still point into this one.
    for (const Prefix& p : found.prefixes) {
        found.every.push_back(&p);
        if (p.HasGame()) found.games.push_back(&p);
    }
    return true;
}

std::optional<Prefix> NamedPrefix(const std::string& choice, SearchResult& found) {
    if (IsListNumber(choice)) {
        uint64_t number = 0;
        // Numbers count from 1 over every prefix found, as --list --all shows them: "3" is
        // prefixes[2], and "0" or a number past the end is refused.
        if (!text::ParseNumber(choice, number) || number < 1 || number > found.prefixes.size()) {
            ask::Say("no prefix number " + choice + " (--list --all shows them all)");
            return std::nullopt;
        }
        return found.prefixes[number - 1];
    }
    std::vector<std::string> why;
    std::optional<Prefix> chosen = ReadPrefix(choice, "the command line", why);
    if (!chosen) {
        // ReadPrefix's first reason when it gave one, else WhyNoPrefix's.
        ask::Tell(why.empty() ? choice + ": " + WhyNoPrefix(choice) : why.front());
        return std::nullopt;
    }
    // Keep what its launcher says of it (its origin and its Wine).
    for (const Prefix& p : found.prefixes)
        if (p.path == chosen->path) chosen = p;
    return chosen;
}

std::string WarningsText(const Search& search) {
    if (search.warnings.empty()) return "";
    std::string text = "Not read:";
    for (const std::string& warning : search.warnings)
        text += "\n  " + text::Shown(warning);
    return text;
}

std::string LookedText(const Search& search) {
    std::string text = "Looked at:";
    for (const std::string& place : search.looked)
        text += "\n  " + text::Shown(place);
    return text;
}
