// CrossOver keeps its bottles, which are Wine prefixes, in ~/.cxoffice.

#include "linux/places/Place.h"

namespace {

const RegisterFolder place("CrossOver", "CrossOver bottle", RegisterFolder::Named);

} // namespace
