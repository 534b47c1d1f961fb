// Vista Pro DEM writer: the header block and padded rows, read by a small
// parser of the format.
#include <gtest/gtest.h>

#include "plain_fixtures.h"
#include "support/testutil.h"
#include "writers/vista.h"

using namespace plain;

TEST(VistaWriter, HeaderAndPaddedRows) {
    const std::string dir = testutil::make_temp_dir("vista");
    OwnedRaster raster = formula_raster(COLOR_DATA, 100, 300);
    const std::string name = "a_rather_long_vista_output_name_of_forty.dem";
    ASSERT_EQ(save_as(raster.get(), 11, dir + "/" + name), 1);
    const std::string bytes = testutil::read_file(dir + "/" + name);
    ASSERT_EQ(bytes.size(), 2048u + 514 * 258 * 2);
    EXPECT_EQ(std::string(bytes.c_str()), "Vista DEM File");
    EXPECT_EQ(bytes.substr(32, 32), name.substr(0, 32));
    EXPECT_EQ(std::string(bytes.c_str() + 64), "VANU Ostrand output");
    const uint32_t numbers[5] = {0, 1, 258, 514, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(be32(bytes, 128 + 4 * i), numbers[i]);
    // Everything from 148 to 1023 is zero, the unused bytes included.
    EXPECT_EQ(bytes.substr(148, 1024 - 148), std::string(1024 - 148, '\0'));
    // Colour entries: 0, red, green, blue; entry 1 is 176 grey, 77.. zero.
    EXPECT_EQ(bytes.substr(1024 + 4, 4), std::string("\0\xb0\xb0\xb0", 4));
    EXPECT_EQ(bytes.substr(1024 + 4 * 76, 4), std::string("\0\xc0\xc0\xc0", 4));
    EXPECT_EQ(bytes.substr(1024 + 4 * 77, 4 * 179), std::string(4 * 179, '\0'));

    // First data row: the southern row, then -32768 padding; the null
    // -32767 is written as -32768.
    auto sample = [&](int row, int col) { return int16_t(le16(bytes, 2048 + 2 * (size_t(row) * 258 + col))); };
    EXPECT_EQ(sample(0, 0), data_value(0, 0));
    EXPECT_EQ(sample(0, 1), -32768);
    EXPECT_EQ(sample(0, 99), data_value(99, 0));
    EXPECT_EQ(sample(0, 100), -32768);
    EXPECT_EQ(sample(299, 7), data_value(7, 299));
    EXPECT_EQ(sample(300, 0), -32768);
    EXPECT_EQ(sample(513, 257), -32768);
}

TEST(VistaWriter, RowWidthsRoundUpTo256PlusTwo) {
    const std::string dir = testutil::make_temp_dir("vista");
    for (auto [cols, width] : {std::pair{256, 258u}, std::pair{257, 514u}, std::pair{1, 258u}}) {
        OwnedRaster raster = formula_raster(COLOR_DATA, cols, 1);
        ASSERT_EQ(raster_to_vista(raster.get(), spec_in(dir, "w.dem")), 0);
        const std::string bytes = testutil::read_file(dir + "/w.dem");
        EXPECT_EQ(be32(bytes, 136), width);
        EXPECT_EQ(bytes.size(), 2048u + 258 * width * 2);
    }
}
