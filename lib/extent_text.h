// Geographic extents as a user reads them in a message, such as
// "20 to 31 N, 0 to 12 E" or "0.5 S to 10 N, 100 to 93.85 W".
#pragma once
#include <string>

// The extents in decimal degrees (south below north, west below east, as a
// product's rectangle gives them) with hemisphere letters, each number
// rounded to 4 decimals with its trailing zeros left out.
std::string extent_text(double south, double north, double west, double east);
