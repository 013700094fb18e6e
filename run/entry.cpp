// The program's entry point; the run itself lives in the library.
#include "run/main.h"

int main(int argc, char** argv) { return vextrom_main(argc, argv); }
