// DXF mesh writer: OGR reads two triangular faces per cell, each sample's
// vertex at the centre of its pixel with the sample as height.
#include <gtest/gtest.h>

#include "plain_fixtures.h"
#include "support/gdal_readback.h"
#include "support/testutil.h"
#include "writers/dxf.h"

using namespace plain;

TEST(DxfWriter, OgrReadsTwoFacesPerCell) {
    const std::string dir = testutil::make_temp_dir("dxf");
    OwnedRaster raster = formula_raster(COLOR_DATA, 3, 2);
    ASSERT_EQ(save_as(raster.get(), 20, dir + "/m.dxf"), 1);
    const std::string text = testutil::read_file(dir + "/m.dxf");
    EXPECT_EQ(text.rfind("  0\nSECTION\n  2\nENTITIES\n  0\n3DFACE\n  8\nTERRAIN\n 70\n     0\n 10\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 19), "  0\nENDSEC\n  0\nEOF\n");

    bool ok = false;
    const auto faces = gdal_readback::read_features(dir + "/m.dxf", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(faces.size(), 4u);  // 2 cells x 2 faces
    // Grid row 0 is the northern row (raster row 1); the vertex of a sample
    // is its pixel's centre.
    auto corner = [&](int col, int grid_row) {
        return std::array<double, 3>{kWest + (col + 0.5) * kPixel, kNorth - (grid_row + 0.5) * kPixel,
                                     double(data_value(col, 1 - grid_row))};
    };
    const std::array<double, 3> expected[4][3] = {
        {corner(0, 0), corner(1, 0), corner(1, 1)},
        {corner(0, 0), corner(1, 1), corner(0, 1)},
        {corner(1, 0), corner(2, 0), corner(2, 1)},
        {corner(1, 0), corner(2, 1), corner(1, 1)},
    };
    for (int f = 0; f < 4; ++f) {
        ASSERT_GE(faces[f].points.size(), 3u);
        for (int p = 0; p < 3; ++p)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(faces[f].points[p][k], expected[f][p][k], 1e-9) << f << " " << p << " " << k;
    }
}

TEST(DxfWriter, OneRowGivesNoFaces) {
    const std::string dir = testutil::make_temp_dir("dxf");
    OwnedRaster raster = formula_raster(COLOR_DATA, 5, 1);
    ASSERT_EQ(raster_to_dxf(raster.get(), spec_in(dir, "row.dxf")), 0);
    EXPECT_EQ(testutil::read_file(dir + "/row.dxf"), "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n");
}
