// ~/Games: where Lutris installs a game (and its prefix) unless told otherwise, and where many
// players keep their own prefixes. Found there by walking, a prefix says the least of itself:
// any launcher's record of it gives its origin instead.

#include "linux/places/Place.h"

namespace {

void FindGames(const Home& home, Sink& sink) {
    sink.Look(home.dir + "/Games/*");
    sink.AddChildren(home.dir + "/Games", "Lutris (~/Games)", Sink::Walked);
}

const RegisterPlace place(80, "~/Games", FindGames);

} // namespace
