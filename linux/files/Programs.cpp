/*
 * Finds executables in PATH-style folder lists and replaces this process by a program, with this
 * process' environment adjusted.
 */
#include "linux/files/Programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>

extern char** environ;

std::string SearchPath() {
    const char* path = std::getenv("PATH");
    // Only an unset PATH gets these folders; an empty one is kept as it is, and FindInPath then
    // finds nothing in it.
    return path ? path : "/usr/local/bin:/usr/bin:/bin";
}

std::string FindInPath(const std::string& name, const std::string& path) {
    size_t start = 0;
    // "<=" still visits an empty last entry ("/bin:" gives "/bin", then ""), and the loop ends
    // when start passes the end.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string folder = path.substr(start, end - start);
        start = end + 1;
        // Only absolute folders: "." or "bin" would make what runs depend on the folder this
        // program was started in.
        if (folder.empty() || folder[0] != '/') continue;
        const std::string file = folder + "/" + name;
        struct stat st {};
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
            return file;
    }
    return "";
}

int Exec(const std::vector<std::string>& argv, const std::map<std::string, std::string>& set,
         const std::vector<std::string>& unset) {
    if (argv.empty()) return ENOENT;
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // A variable named in set is dropped here and added once below, with its new value.
        if (set.count(name) || std::find(unset.begin(), unset.end(), name) != unset.end()) continue;
        env.push_back(text);
    }
    for (const auto& [name, value] : set)
        env.push_back(name + "=" + value);
    std::vector<char*> args, envp;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    for (const std::string& var : env)
        envp.push_back(const_cast<char*>(var.c_str()));
    envp.push_back(nullptr);
    // exec discards what is still buffered in cout: it is written out first.
    std::cout.flush();
    execvpe(args[0], args.data(), envp.data());
    return errno;
}
