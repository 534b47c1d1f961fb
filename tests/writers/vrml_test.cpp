// VRML writer: the height block, spacings and viewpoints as a small parser
// reads them, image rasters without geometry, and a cancelled question.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/settings.h"
#include "plain_fixtures.h"
#include "support/testutil.h"
#include "writers/vrml.h"

using namespace plain;

namespace {

// The number after `key` at its first occurrence from `from` on, or NaN.
double number_after(const std::string& text, const std::string& key, size_t from = 0) {
    // Parses the number that follows the key with strtod, so any leading spaces are skipped; a
    // missing key gives NaN, which fails any EXPECT_EQ or EXPECT_NEAR.
    size_t at = text.find(key, from);
    if (at == std::string::npos) return std::nan("");
    return std::strtod(text.c_str() + at + key.size(), nullptr);
}

// The text between "height [\n" and the closing "\t\t\t\t]".
std::string heights(const std::string& text) {
    size_t start = text.find("height [\n");
    size_t end = text.find("\t\t\t\t]\n");
    if (start == std::string::npos || end == std::string::npos) return "";
    // Skips the 9 characters of "height [\n".
    start += 9;
    return text.substr(start, end - start);
}

// Copies int16 values raw into the data matrix, which stores the south row first; the vector must
// not be longer than cols x rows.
void set_heights(OwnedRaster& raster, const std::vector<int16_t>& south_first) {
    std::memcpy(raster->data_matrix, south_first.data(), 2 * south_first.size());
}

}  // namespace

TEST(VrmlWriter, HeightsRunNorthToSouthWithTheirLineBreaks) {
    const std::string dir = testutil::make_temp_dir("vrml");
    OwnedRaster small = formula_raster(COLOR_DATA, 3, 2);
    set_heights(small, {4, 5, 6, 1, 2, 3});  // south row 4 5 6, north row 1 2 3
    ASSERT_EQ(save_as(small.get(), 16, dir + "/s.wrl"), 1);
    const std::string text = testutil::read_file(dir + "/s.wrl");
    EXPECT_EQ(text.rfind("#VRML V2.0 utf8\n\nGroup {\n", 0), 0u);
    // Output runs north row first; each row except the last ends in ", \n ", and the last in "\n
    // ".
    EXPECT_EQ(heights(text), "1.0, 2.0, 3.0, \n 4.0, 5.0, 6.0\n ");
    EXPECT_EQ(number_after(text, "xDimension "), 3);
    EXPECT_EQ(number_after(text, "zDimension "), 2);
    EXPECT_NE(text.find("NavigationInfo {\n\tspeed 1000\n\ttype \"EXAMINE\"\n}\n"), std::string::npos);

    OwnedRaster row = formula_raster(COLOR_DATA, 10, 1);
    set_heights(row, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_EQ(raster_to_vrml(row.get(), spec_in(dir, "r.wrl")), 0);
    // With 10 values in a single row, the line breaks after the eighth value, so breaks come every
    // 8 values as well as at row ends.
    EXPECT_EQ(heights(testutil::read_file(dir + "/r.wrl")),
              "1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, \n 9.0, 10.0\n ");
}

TEST(VrmlWriter, SpacingsAndViewpoints) {
    const std::string dir = testutil::make_temp_dir("vrml");
    const double pi = 4 * std::atan(1.0);
    // Degrees become metres along a great circle of radius VRML_EARTH_RADIUS.
    const double metres_per_degree = VRML_EARTH_RADIUS * pi / 180;
    const struct {
        int32_t projection;
        double latitude, dx, dz;
    } cases[] = {{0, 0.0, kPixel * metres_per_degree, kPixel * metres_per_degree},
                 {0, 60.0, 0.5 * kPixel * metres_per_degree, kPixel * metres_per_degree},
                 {5, 33.0, kPixel, kPixel},
                 {3, 33.0, kPixel, kPixel}};  // other projections: the pixel sizes
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.projection << " " << c.latitude);
        OwnedRaster raster = formula_raster(COLOR_DATA, 4, 2);
        raster->projection = c.projection;
        raster->center_y = c.latitude;
        raster->min_value = -10;
        raster->max_value = 100;
        ASSERT_EQ(raster_to_vrml(raster.get(), spec_in(dir, "v.wrl")), 0);
        const std::string text = testutil::read_file(dir + "/v.wrl");
        const double dx = number_after(text, "xSpacing ");
        const double dz = number_after(text, "zSpacing ");
        EXPECT_NEAR(dx, c.dx, 1e-6 * c.dx);
        EXPECT_NEAR(dz, c.dz, 1e-6 * c.dz);
        // South, north, east and west viewpoints, all at y = 2 x 100 + 10.
        const double expected[4][2] = {{2 * dx, 302 * dz}, {2 * dx, -300 * dz}, {304 * dx, dz}, {-300 * dx, dz}};
        size_t at = 0;
        for (const auto& view : expected) {
            at = text.find("\tposition ", at);
            ASSERT_NE(at, std::string::npos);
            std::istringstream position(text.substr(at + 10, 80));
            double x, y, z;
            position >> x >> y >> z;
            EXPECT_NEAR(x, view[0], 1e-4);
            EXPECT_EQ(y, 210.0);
            EXPECT_NEAR(z, view[1], 1e-4);
            // Stepping one past the match makes the next search find the next viewpoint, not the
            // same one.
            ++at;
        }
        // The first orientation found must turn pi about the y axis.
        EXPECT_NEAR(number_after(text, "\torientation 0 1 0 "), pi, 1e-6);
    }
}

TEST(VrmlWriter, ImageRasterGetsNoGeometryAndCancelLeavesNoFile) {
    const std::string dir = testutil::make_temp_dir("vrml");
    OwnedRaster image = formula_raster(COLOR_GREY, 4, 2);
    ASSERT_EQ(raster_to_vrml(image.get(), spec_in(dir, "i.wrl")), 0);
    const std::string text = testutil::read_file(dir + "/i.wrl");
    // A grey image gets no ElevationGrid, but the lights and named viewpoints are still written.
    EXPECT_EQ(text.find("ElevationGrid"), std::string::npos);
    EXPECT_NE(text.find("DirectionalLight"), std::string::npos);
    EXPECT_NE(text.find("From The West"), std::string::npos);

    // Writes the shared settings object; -1 stands for the Cancel answer, so the writer must
    // return ST_CANCELLED without creating c.wrl.
    settings.vrml_projection = -1;  // the windowed program's Cancel
    OwnedRaster data = formula_raster(COLOR_DATA, 4, 2);
    EXPECT_EQ(raster_to_vrml(data.get(), spec_in(dir, "c.wrl")), ST_CANCELLED);
    EXPECT_FALSE(testutil::file_exists(dir + "/c.wrl"));
}
