// SGI image writer: plane layout, grey palettes, unsigned sizes and long
// names, and GDAL's reading of the files.
#include <gtest/gtest.h>

#include "plain_fixtures.h"
#include "support/gdal_readback.h"
#include "support/testutil.h"
#include "writers/sgi.h"

using namespace plain;

// A 3 by 2 RGB image stored verbatim is a 512-byte header followed by three planes of 6 bytes, 530
// bytes in all.
TEST(SgiWriter, PlanesFollowTheHeaderBottomRowFirst) {
    const std::string dir = testutil::make_temp_dir("sgi");
    OwnedRaster raster = formula_raster(COLOR_RGB, 3, 2);
    ASSERT_EQ(raster_to_sgi(raster.get(), spec_in(dir, "rgb.rgb")), 0);
    const std::string bytes = testutil::read_file(dir + "/rgb.rgb");
    ASSERT_EQ(bytes.size(), 512u + 18);
    EXPECT_EQ(be16(bytes, 0), 474);
    EXPECT_EQ(be16(bytes, 2), 1);  // verbatim, one byte per channel
    // These are big-endian header words: 3 dimensions, then width 3, height 2 and 3 channels. The
    // maximum pixel value 255 follows at byte 16.
    EXPECT_EQ(be16(bytes, 4), 3);
    EXPECT_EQ(be16(bytes, 6), 3);
    EXPECT_EQ(be16(bytes, 8), 2);
    EXPECT_EQ(be16(bytes, 10), 3);
    EXPECT_EQ(be32(bytes, 16), 255u);
    EXPECT_EQ(std::string(bytes.c_str() + 24), "rgb.rgb");
    // The 80-byte name field starts at byte 24, so bytes 108 to 511 are padding and must be zero.
    EXPECT_EQ(bytes.substr(108, 404), std::string(404, '\0'));
    for (int channel = 0; channel < 3; ++channel)
        for (int k = 0; k < 6; ++k) {
            uint8_t rgb[3];
            rgb_value(k % 3, k / 3, rgb);  // southern row first
            // Planes are stored one after another, each six bytes long and starting from the south
            // row. For example, channel 1 with k 4 reads byte 522, which is column 1 of the second
            // row.
            EXPECT_EQ(uint8_t(bytes[512 + 6 * channel + k]), rgb[channel]);
        }
}

TEST(SgiWriter, GdalReadsColourAndGreyOutputs) {
    const std::string dir = testutil::make_temp_dir("sgi");
    const struct {
        int32_t color_type;
        bool grey_palette;
        int bands;
    } cases[] = {{COLOR_RGB, false, 3}, {COLOR_INDIRECT, false, 3}, {COLOR_INDIRECT, true, 1}, {COLOR_GREY, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.color_type << " " << c.grey_palette);
        OwnedRaster raster = formula_raster(c.color_type, 4, 3);
        if (c.grey_palette)
            for (int i = 0; i < 16; ++i) raster->palette->entries[i] = {uint16_t(i * 257 * 9), uint16_t(i * 257 * 9), uint16_t(i * 257 * 9)};
        ASSERT_EQ(save_as(raster.get(), 23, dir + "/g.rgb"), 1);
        // The header word at byte 4 is 3 for a three-plane image and 2 for a single plane, so a
        // grey palette must reduce indexed data to one band.
        EXPECT_EQ(be16(testutil::read_file(dir + "/g.rgb"), 4), c.bands == 3 ? 3 : 2);
        const gdal_readback::Raster image = gdal_readback::read(dir + "/g.rgb");
        ASSERT_TRUE(image.ok) << image.error;
        EXPECT_EQ(image.driver, "SGI");
        ASSERT_EQ(image.width, 4);
        ASSERT_EQ(image.height, 3);
        ASSERT_EQ(image.bands, c.bands);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const int row = 2 - y;
                uint8_t rgb[3] = {grey_value(x, row), 0, 0};
                if (c.color_type == COLOR_RGB) rgb_value(x, row, rgb);
                if (c.color_type == COLOR_INDIRECT) palette_rgb(index_value(x, row), rgb);
                // With a grey palette, the single band holds the index times 9, matching the
                // entries set above.
                if (c.grey_palette) rgb[0] = uint8_t(index_value(x, row) * 9);
                for (int b = 0; b < c.bands; ++b) EXPECT_EQ(image.at(b, x, y), rgb[b]);
            }
    }
}

TEST(SgiWriter, SizesAboveInt16AndLongNames) {
    const std::string dir = testutil::make_temp_dir("sgi");
    // 40000 columns fit the format's unsigned 16-bit size.
    OwnedRaster wide = formula_raster(COLOR_GREY, 40000, 1);
    const std::string long_name = std::string(90, 'n') + ".rgb";
    ASSERT_EQ(raster_to_sgi(wide.get(), spec_in(dir, long_name)), 0);
    const std::string bytes = testutil::read_file(dir + "/" + long_name);
    // 40000 is beyond the int16 range but within 65535, so the header must store it as an unsigned
    // value.
    EXPECT_EQ(be16(bytes, 6), 40000);
    // A 94-byte name is cut to 79 bytes, so the 80-byte field keeps a terminating NUL.
    EXPECT_EQ(std::string(bytes.c_str() + 24), std::string(79, 'n'));
    const gdal_readback::Raster image = gdal_readback::read(dir + "/" + long_name);
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.width, 40000);
    // Checking the last column confirms that the whole width reached the file.
    EXPECT_EQ(image.at(0, 39999, 0), grey_value(39999, 0));

    // 70000 columns do not: refused, and no file.
    OwnedRaster too_wide = formula_raster(COLOR_GREY, 70000, 1);
    testing::internal::CaptureStdout();
    // 70000 exceeds 65535, the largest width the header can hold.
    EXPECT_EQ(raster_to_sgi(too_wide.get(), spec_in(dir, "wide.rgb")), ST_NOT_VALID);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(testutil::file_exists(dir + "/wide.rgb"));
}
