// umu-launcher makes a prefix per game in ~/Games/umu/<GAMEID>; its pfx is a link back to the
// folder itself (for Proton's layout), so the folder is the prefix.

#include "linux/places/Place.h"

namespace {

const RegisterFolder place(55, "~/Games/umu", "umu-launcher", RegisterFolder::Named);

} // namespace
