// Sun raster writer: header and colour map layout, and the image as netpbm
// and ImageMagick read it.
#include <gtest/gtest.h>

#include "plain_fixtures.h"
#include "support/testutil.h"
#include "writers/sun.h"

using namespace plain;

namespace {

// The file converted to PNM by an independent tool.
Pnm read_with(const std::string& command, const std::string& path) {
    // Appends the shell-quoted path and discards stderr, so a command that ends in "<" reads the
    // file from stdin; a nonzero exit gives a default-constructed Pnm instead of parsing partial
    // output.
    std::string out;
    if (testutil::run_command(command + " " + testutil::shell_quote(path) + " 2>/dev/null", &out) != 0)
        return Pnm{};
    return parse_pnm(out);
}

}  // namespace

TEST(SunRaster, IndexedRowsArePaddedAndTheMapEndsInAGreyRamp) {
    const std::string dir = testutil::make_temp_dir("sun");
    OwnedRaster raster = formula_raster(COLOR_INDIRECT, 5, 3);
    ASSERT_EQ(raster_to_sun(raster.get(), spec_in(dir, "idx.srs")), 0);
    const std::string bytes = testutil::read_file(dir + "/idx.srs");

    // Sun header words in order: magic, width, height, depth, byte length, type, map type and map
    // length; the 5 columns become a width of 8, the length is 8 x 3 = 24, and the map length is 3
    // x 256 = 768.
    const uint32_t expected_header[8] = {0x59a66a95, 8, 3, 8, 24, 1, 1, 768};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(be32(bytes, 4 * i), expected_header[i]) << "field " << i;
    // 32 header bytes, then the full 768-byte map, then 3 rows of 8 one-byte indices.
    ASSERT_EQ(bytes.size(), 32u + 768 + 8 * 3);
    // Palette entries, then the grey ramp from entry 16 on.
    EXPECT_EQ(uint8_t(bytes[32 + 5]), 5 * 17);
    // Entry 5's green sits one plane further on: 255 - 85 = 170.
    EXPECT_EQ(uint8_t(bytes[32 + 256 + 5]), 255 - 5 * 17);
    // Past the palette entries, entry n is grey level n in all three planes, so entry 200 is (200,
    // 200, 200).
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(uint8_t(bytes[32 + 256 * channel + 200]), 200);

    const Pnm image = read_with("rasttopnm", dir + "/idx.srs");
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 3);
    // File row y holds raster row 2 - y: the top row of the image is the last raster row.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 8; ++x) {
            uint8_t expected[3] = {255, 255, 255};  // padding index 255: white
            if (x < 5) palette_rgb(index_value(x, 2 - y), expected);
            for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(image.at(x, y, ch), expected[ch]) << x << "," << y;
        }
    }
}

// save_as returns 1 on success; the RGB width 6 and the grey width 4 both exercise row padding.
TEST(SunRaster, RgbAndGreyReadBackInImageMagickAndNetpbm) {
    const std::string dir = testutil::make_temp_dir("sun");
    OwnedRaster rgb = formula_raster(COLOR_RGB, 6, 2);
    OwnedRaster grey = formula_raster(COLOR_GREY, 4, 3);
    ASSERT_EQ(save_as(rgb.get(), 1, dir + "/rgb.srs"), 1);
    ASSERT_EQ(save_as(grey.get(), 1, dir + "/grey.srs"), 1);

    const std::string bytes = testutil::read_file(dir + "/rgb.srs");
    EXPECT_EQ(be32(bytes, 4), 8u);            // width 6 padded to 8
    EXPECT_EQ(be32(bytes, 12), 24u);          // depth
    EXPECT_EQ(be32(bytes, 24), 0u);           // no colour map for 24-bit files
    // Map length 0 as well: 24-bit pixels carry their own colour.
    EXPECT_EQ(be32(bytes, 28), 0u);
    // Two rows of 8 padded pixels at 3 bytes each: 32 + 48.
    ASSERT_EQ(bytes.size(), 32u + 2 * 24);
    // First file row is the northern row; pixels as B, G, R; padding 255.
    uint8_t first[3];
    // Raster row 1 is the northern row of two, so its first pixel is the first pixel of the file.
    rgb_value(0, 1, first);
    // Byte 32 is blue (first[2]) and byte 34 is red (first[0]), because the file order is B, G, R.
    EXPECT_EQ(uint8_t(bytes[32]), first[2]);
    EXPECT_EQ(uint8_t(bytes[34]), first[0]);
    // Bytes 50 to 55 are columns 6 and 7 of the first row: the padding pixels, all 255.
    EXPECT_EQ(bytes.substr(32 + 18, 6), std::string(6, '\xff'));

    for (const char* tool : {"rasttopnm", "convert -depth 8 sun:- ppm:- <"}) {
        const Pnm image = read_with(tool, dir + "/rgb.srs");
        ASSERT_TRUE(image.ok) << tool;
        // Both tools report the padded width of 8; only the 6 real columns are compared below.
        ASSERT_EQ(image.width, 8);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 6; ++x) {
                uint8_t expected[3];
                rgb_value(x, 1 - y, expected);
                for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(image.at(x, y, ch), expected[ch]) << tool;
            }
    }
    // The grey file is checked through channel 0 only, with the same vertical flip (file row y is
    // raster row 2 - y).
    const Pnm image = read_with("rasttopnm", dir + "/grey.srs");
    ASSERT_TRUE(image.ok);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.at(x, y, 0), grey_value(x, 2 - y));
}
