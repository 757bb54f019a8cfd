#pragma once
// What the commands share: the search of this user's prefixes, and the prefix a command line
// names (a number of the list, or a folder).

#include "linux/places/Prefixes.h"

#include <optional>
#include <string>
#include <vector>

// What a search of this user's prefixes gave: the search (its home, what it looked at and could
// not read) and the prefixes it found.
struct SearchResult {
    Search search;
    std::vector<Prefix> prefixes;
    // The prefixes that hold either game, and every prefix, in list order.
    std::vector<const Prefix*> games, every;
};

// Searches the home of this process' environment (and the folders in extra, --search); each
// warning is said on standard error. HOME unset or empty: the home the password database gives
// this user, said; false, said, when there is none either.
bool SearchHome(const std::vector<std::string>& extra, SearchResult& found);

// The prefix choice names, a number of the list or a folder (then with what the search says of
// it when it found it too); nothing, said, when it names none.
std::optional<Prefix> NamedPrefix(const std::string& choice, SearchResult& found);

// Whether choice is a number of the list (digits only) rather than a folder.
bool IsListNumber(const std::string& choice);

// "Not read:" and the warnings, a line each with two blanks before; "" when there are none.
std::string WarningsText(const Search& search);

// "Looked at:" and the places, a line each with two blanks before.
std::string LookedText(const Search& search);
