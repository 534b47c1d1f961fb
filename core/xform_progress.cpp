// Progress hook of the colour-model conversions.  Neither program shows the
// progress of a conversion or stops one: the hook answers "go on".
#include "core/raster.h"

int16_t xform_progress(const char* /*text*/, int32_t /*percent*/) { return 0; }
