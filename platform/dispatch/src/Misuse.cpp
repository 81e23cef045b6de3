#include "Misuse.h"

#include <cstdio>
#include <cstdlib>

namespace dispatch::detail {

void misuse(const char* mistake) {
    std::fprintf(stderr, "dispatch misuse: %s\n", mistake);
    std::fflush(stderr);
    std::abort();
}

}  // namespace dispatch::detail
