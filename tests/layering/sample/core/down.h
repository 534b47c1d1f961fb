#pragma once
#include "core/own.h"
#include "lib/above.h"
#include <vector>
