#pragma once
// quorvel-wine --list [--all] [--json]

#include "linux/commands/Options.h"

// The prefixes holding a game (all with --all), as text or JSON.
int ListCommand(const Options& options);
