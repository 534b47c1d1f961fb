// PNM writer: GDAL reads the pixmap and greymap with the raster's values,
// north row first, indexed pixels as their palette colours.
#include <gtest/gtest.h>

#include "plain_fixtures.h"
#include "support/gdal_readback.h"
#include "support/testutil.h"
#include "writers/pnm.h"

using namespace plain;

// Each record goes through the output step with code 6. Indexed data is expanded to colour, so it
// is written as P6 with three bands, like RGB.
TEST(PnmWriter, GdalReadsPixmapsAndGreymaps) {
    const std::string dir = testutil::make_temp_dir("pnm");
    const struct {
        int32_t color_type;
        const char* name;
        const char* magic;
        int bands;
    } cases[] = {{COLOR_RGB, "rgb.pnm", "P6\n5 3\n255\n", 3},
                 {COLOR_INDIRECT, "idx.pnm", "P6\n5 3\n255\n", 3},
                 {COLOR_GREY, "grey.pnm", "P5\n5 3\n255\n", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedRaster raster = formula_raster(c.color_type, 5, 3);
        ASSERT_EQ(save_as(raster.get(), 6, dir + "/" + c.name), 1);
        const std::string bytes = testutil::read_file(dir + "/" + c.name);
        // The file is the header plus one byte per band for each of the 15 pixels: 11 + 45 = 56
        // bytes for P6, and 11 + 15 = 26 for P5.
        EXPECT_EQ(bytes.size(), std::string(c.magic).size() + 15u * c.bands);
        EXPECT_EQ(bytes.substr(0, std::string(c.magic).size()), c.magic);
        const gdal_readback::Raster image = gdal_readback::read(dir + "/" + c.name);
        ASSERT_TRUE(image.ok) << image.error;
        ASSERT_EQ(image.width, 5);
        ASSERT_EQ(image.height, 3);
        ASSERT_EQ(image.bands, c.bands);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // Image row y is raster row 2 - y, so the file starts with the raster's last row.
                // Only the grey case reads band 0 alone, and its other entries stay zero.
                uint8_t rgb[3] = {grey_value(x, 2 - y), 0, 0};
                if (c.color_type == COLOR_RGB) rgb_value(x, 2 - y, rgb);
                if (c.color_type == COLOR_INDIRECT) palette_rgb(index_value(x, 2 - y), rgb);
                for (int b = 0; b < c.bands; ++b) EXPECT_EQ(image.at(b, x, y), rgb[b]);
            }
    }
}

TEST(PnmWriter, FourBitIndexedRasterIsExpandedThroughItsPalette) {
    const std::string dir = testutil::make_temp_dir("pnm");
    OwnedRaster raster = formula_raster(COLOR_INDIRECT, 3, 2);
    raster->bits = 4;
    raster->num_type = 1;
    // Six pixels packed high nibble first: indexes 1 2 3 / 4 5 15.
    uint8_t* data = static_cast<uint8_t*>(static_cast<void*>(raster->data_matrix));
    // At 4 bits, three columns fill a byte and a half, so rows are not padded: byte 1 ends the
    // first row with index 3 and starts the second row with index 4.
    data[0] = 0x12;
    data[1] = 0x34;
    data[2] = 0x5f;
    ASSERT_EQ(raster_to_pnm(raster.get(), spec_in(dir, "four.pnm")), 0);
    const Pnm image = parse_pnm(testutil::read_file(dir + "/four.pnm"));
    ASSERT_TRUE(image.ok);
    // The second row in memory (4 5 15) must come out first, as the file's top row.
    const int north_first[6] = {4, 5, 15, 1, 2, 3};
    for (int k = 0; k < 6; ++k) {
        uint8_t rgb[3];
        palette_rgb(north_first[k], rgb);
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(image.at(k % 3, k / 3, ch), rgb[ch]) << k;
    }
}
