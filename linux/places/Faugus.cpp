// Faugus Launcher keeps a prefix per name in ~/Faugus.

#include "linux/places/Place.h"

namespace {

const RegisterFolder place("Faugus", "Faugus", RegisterFolder::Unnamed);

} // namespace
