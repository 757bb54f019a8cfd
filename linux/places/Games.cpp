// ~/Games: where Lutris installs a game (and its prefix) unless told otherwise, and where many
// players keep their own prefixes. Found there by walking, a prefix says the least of itself: it
// is "~/Games" (no launcher's, however many put their games there) unless a launcher's record
// of it gives its origin.

#include "linux/places/Place.h"

namespace {

void FindGames(const Home& home, Sink& sink) {
    sink.Look(home.dir + "/Games/*");
    sink.AddChildren(home.dir + "/Games", "~/Games", Sink::Walked);
}

const RegisterPlace place("~/Games", FindGames);

} // namespace
