// The folders named with --search: each, and the prefixes inside it.

#include "linux/places/Files.h"
#include "linux/places/Place.h"

namespace {

void FindSearched(const Home& home, Sink& sink) {
    for (const std::string& dir : home.extra) {
        sink.Look(dir);
        if (!Exists(dir)) {
            sink.Warn("--search " + dir + ": no such folder");
            continue;
        }
        sink.Add(dir, "--search " + dir, Sink::Walked);
        sink.AddChildren(dir, "--search " + dir, Sink::Walked);
    }
}

const RegisterPlace place("--search", FindSearched);

} // namespace
