// The program's entry on its own (the front ends in shell/ start the same application by its delegate
// class name).
#include "app/LumarcMain.h"

int main(int argc, char** argv) { return lumarc::LumarcMain(argc, argv); }
