#include "rpf/frame.h"
#include "rpf/other.h"
