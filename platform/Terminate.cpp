// What happens when an exception finds no handler: the process ends at once. The program's own
// errors never get here (the application object catches them); replacing the run time's verbose
// handler keeps its name demangler, some 70 KB, out of the executable.

#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
} // namespace __gnu_cxx
