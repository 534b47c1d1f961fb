// Globals of the front-end interface, shared by every body of it, and the
// one body both programs share.
#include "core/iface.h"

DIRECTORY startup_dir;
DIRECTORY saved_dir;
int16_t status_cancel_flag = 0;

int16_t iStatusCheck(void) {
  if (status_cancel_flag == 1) {
    iStatusEnd();
    return 0;
  }
  return 1;
}
