// PortProton keeps its prefixes in ~/PortProton/data/prefixes.

#include "linux/places/Place.h"

namespace {

const RegisterFolder place("PortProton", "PortProton", RegisterFolder::Unnamed);

} // namespace
