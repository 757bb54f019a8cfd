#pragma once
// Finding a program as execvp would, without starting it.

#include <string>

// $PATH, or the folders this program searches when it is unset.
std::string SearchPath();

// name in the first folder of path (colon-separated, as $PATH) that holds it as an executable
// file; empty when none does. An empty folder (the current one) is never looked in.
std::string FindInPath(const std::string& name, const std::string& path);
