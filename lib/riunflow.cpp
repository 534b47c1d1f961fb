// Underflow check of the coordinate offsets used by the projections.
#include "lib/geodesy.h"

#include <cmath>
#include <cstdio>

int unflow(double* value, int kind) {
  if (kind != 1 && kind != 2) return 0;
  double limit = kind == 1 ? 2e-10 : 1e-4;
  if (!(std::fabs(*value) < limit)) return 0;
  // An exact zero counts as an underflow too: callers rely on the record.
  char message[64];
  if (kind == 1)
    snprintf(message, sizeof message, "Geographic coordinate(%f) underflow", *value);
  else
    snprintf(message, sizeof message, "Grid coordinate(%f) underflow", *value);
  coord_error_set(1, "unflow", message, COORD_CLASS_UNDERFLOW, COORD_CODE_UNDERFLOW, __LINE__,
                  "riunflow");
  *value = 0.0;
  return 1;
}
