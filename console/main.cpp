// ostrandc: the console program.
#include "console/console.h"

int main(int argc, char** argv) { return cli_main(argc, argv); }
