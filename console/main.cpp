// ostrandc: the console program.
#include "console/console.h"

int main(int argc, char** argv) {
  cli_watch_stdout();
  return cli_main(argc, argv);
}
