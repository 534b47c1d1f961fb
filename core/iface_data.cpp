// Globals of the front-end interface, shared by every body of it.
#include "core/iface.h"

DIRECTORY startup_dir;
DIRECTORY saved_dir;
int16_t status_cancel_flag = 0;
