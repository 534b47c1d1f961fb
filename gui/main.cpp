// ostrandw, the windowed program.
#include "gui/gui.h"

int main(int argc, char** argv) { return gui_main(argc, argv); }
