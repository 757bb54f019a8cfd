#pragma once
// Finding a program as execvp would, and starting one in place of this process.

#include <map>
#include <string>
#include <vector>

// $PATH, or the folders this program searches when it is unset.
std::string SearchPath();

// name in the first folder of path (colon-separated, as $PATH) that holds it as an executable
// file; empty when none does. Only absolute folders are looked in: an empty or relative one (the
// current folder, or one below it) never is.
std::string FindInPath(const std::string& name, const std::string& path);

// Replaces this process by argv (no shell; argv[0] without a slash is looked for on PATH, as
// execvp does), in this process' environment less unset and with set. Returns only when that
// fails, with the system's errno.
int Exec(const std::vector<std::string>& argv, const std::map<std::string, std::string>& set = {},
         const std::vector<std::string>& unset = {});
