// PortProton keeps its prefixes in ~/PortProton/data/prefixes.

#include "linux/places/Place.h"

namespace {

const RegisterFolder place(62, "~/PortProton/data/prefixes", "PortProton", RegisterFolder::Unnamed);

} // namespace
