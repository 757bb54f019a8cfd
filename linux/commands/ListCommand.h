#pragma once
// quorvel-wine --list [--all] [--json]

#include "linux/commands/CommandLine.h"

// The prefixes holding a game (all with --all), as text or JSON.
int ListCommand(const commands::Arguments& args);
