// BMP writer: header sizes, padding and palette, and GDAL's reading of it.
#include <gtest/gtest.h>

#include "plain_fixtures.h"
#include "support/gdal_readback.h"
#include "support/testutil.h"
#include "writers/bmp.h"

using namespace plain;

// Each case is a 3-row raster. Bytes per row are the width, padded to a multiple of 4 pixels,
// times 3 bytes for RGB or 1 byte otherwise. So RGB 10 wide gives 12 × 3 = 36 bytes per row and
// 108 in all, and the file size is offset plus image size (54 + 108 = 162).
TEST(BmpWriter, HeaderSizesFollowTheWidthAndDepth) {
    const std::string dir = testutil::make_temp_dir("bmp");
    // offset is 54 for RGB (a 14-byte file header plus a 40-byte info header), and 1078 for the
    // 8-bit forms, which add 256 palette entries of 4 bytes each.
    const struct {
        int32_t color_type;
        int32_t cols;
        uint32_t image_size, offset, file_size;
        uint16_t bits;
    } cases[] = {{COLOR_RGB, 4, 36, 54, 90, 24},
                 {COLOR_GREY, 4, 12, 1078, 1090, 8},
                 {COLOR_INDIRECT, 10, 36, 1078, 1114, 8},
                 {COLOR_RGB, 10, 108, 54, 162, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cols);
        OwnedRaster raster = formula_raster(c.color_type, c.cols, 3);
        testing::internal::CaptureStdout();
        ASSERT_EQ(raster_to_bmp(raster.get(), spec_in(dir, "h.bmp")), 0);
        const std::string printed = testing::internal::GetCapturedStdout();
        // Only the 10-column cases need padding, so only they print the notice; 4 columns already
        // fill a whole 4-pixel group.
        EXPECT_EQ(printed.find("Output width padded to 12") != std::string::npos, c.cols == 10);
        const std::string bytes = testutil::read_file(dir + "/h.bmp");
        ASSERT_EQ(bytes.size(), c.file_size);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(le32(bytes, 2), c.file_size);
        EXPECT_EQ(le32(bytes, 10), c.offset);
        EXPECT_EQ(le32(bytes, 14), 40u);
        // The stored width is the padded one, not the raster's column count.
        EXPECT_EQ(le32(bytes, 18), c.cols == 10 ? 12u : 4u);
        EXPECT_EQ(le32(bytes, 22), 3u);
        EXPECT_EQ(le16(bytes, 28), c.bits);
        EXPECT_EQ(le32(bytes, 34), c.image_size);
        // The first row in the file is the raster's southern row; the
        // padding pixels are 0.
        if (c.color_type == COLOR_INDIRECT) {
            // Pixel 9 of the first stored row is the last real column of formula row 0; bytes 10
            // and 11 are the two padding columns.
            EXPECT_EQ(uint8_t(bytes[c.offset + 9]), index_value(9, 0));
            EXPECT_EQ(bytes.substr(c.offset + 10, 2), std::string(2, '\0'));
        }
    }
}

// Six columns come back as 8 because the writer pads the width, and GDAL's row y holds formula row
// 2 - y because the file stores the southern row first.
TEST(BmpWriter, GdalReadsColoursPaletteAndGreys) {
    const std::string dir = testutil::make_temp_dir("bmp");
    for (int32_t color_type : {COLOR_RGB, COLOR_INDIRECT, COLOR_GREY}) {
        SCOPED_TRACE(color_type);
        OwnedRaster raster = formula_raster(color_type, 6, 3);
        testing::internal::CaptureStdout();
        ASSERT_EQ(save_as(raster.get(), 7, dir + "/g.bmp"), 1);
        testing::internal::GetCapturedStdout();
        const gdal_readback::Raster image = gdal_readback::read(dir + "/g.bmp");
        ASSERT_TRUE(image.ok) << image.error;
        ASSERT_EQ(image.width, 8);
        ASSERT_EQ(image.height, 3);
        ASSERT_EQ(image.bands, color_type == COLOR_RGB ? 3 : 1);
        if (color_type != COLOR_RGB) {
            // Both 8-bit forms carry a 256-entry palette. Grey maps entry 5 to (5, 5, 5), indexed
            // takes palette_rgb for it, and entry 200 is expected to be grey in either form.
            ASSERT_EQ(image.colours.size(), 256u);
            uint8_t rgb[3];
            palette_rgb(5, rgb);
            const std::array<int, 3> entry5 = color_type == COLOR_GREY ? std::array<int, 3>{5, 5, 5}
                                                                       : std::array<int, 3>{rgb[0], rgb[1], rgb[2]};
            EXPECT_EQ(image.colours[5], entry5);
            EXPECT_EQ(image.colours[200], (std::array<int, 3>{200, 200, 200}));
        }
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 8; ++x) {
                uint8_t rgb[3] = {0, 0, 0};
                // Columns 6 and 7 are padding and must read as zero in every band.
                if (x < 6) {
                    if (color_type == COLOR_RGB) rgb_value(x, 2 - y, rgb);
                    if (color_type == COLOR_INDIRECT) rgb[0] = index_value(x, 2 - y);
                    if (color_type == COLOR_GREY) rgb[0] = grey_value(x, 2 - y);
                }
                for (int b = 0; b < image.bands; ++b) EXPECT_EQ(image.at(b, x, y), rgb[b]) << x << "," << y;
            }
    }
}
