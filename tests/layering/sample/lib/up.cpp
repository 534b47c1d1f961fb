#include "core/down.h"
#include "writers/above.h"
#include "local.h"
