#include <gtest/gtest.h>
#include "support/testutil.h"

// The oracle tools the suite relies on are installed by the project's scripts.
TEST(Environment, OracleToolsInstalled) {
  for (const char* tool : {"gdalinfo", "gdal_translate", "tiffinfo", "listgeo", "pngcheck"})
    EXPECT_TRUE(testutil::have_tool(tool)) << tool;
}
