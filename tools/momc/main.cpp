// lumarc-momc SOURCE.datamodel DEST.momd: checks and compiles a model source; exit status 1 with the
// reason on standard error when it is not a valid model.

#include <cstdio>

#include "coredata/ModelSource.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lumarc-momc SOURCE.datamodel DEST.momd\n");
        return 2;
    }
    std::string why;
    if (!coredata::compileModelSource(argv[1], argv[2], &why)) {
        std::fprintf(stderr, "lumarc-momc: %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    return 0;
}
