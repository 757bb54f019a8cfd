#pragma once
// The exit statuses the commands end with, as the man page lists them.

enum ExitCode { Done = 0, NothingFound = 1, Usage = 2, Refused = 3, WriteError = 4 };
