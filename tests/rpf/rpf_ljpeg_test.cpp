// The lossless-JPEG decoder of CDTED frames: code tables, hand-made coded
// data, a whole frame coded by the test-side writer's own encoder, and the
// same coded data decoded by an independent decoder (GDCM).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rpf/rpf_ljpeg.h"
#include "rpf_testing.h"

namespace {

std::vector<uint8_t> counts_of(std::initializer_list<uint8_t> leading) {
  std::vector<uint8_t> c(leading);
  c.resize(16, 0);
  return c;
}

struct CodeCase {
  const char* name;
  std::vector<uint8_t> counts, values;
  // Expected codes as texts per symbol ("" = none); empty list: refused.
  std::vector<std::pair<int, std::string>> codes;
  const char* message;  // part of the refusal
};

std::string code_text(uint8_t length, uint16_t code) {
  std::string t;
  for (int i = length - 1; i >= 0; --i) t += ((code >> i) & 1) ? '1' : '0';
  return t;
}

// Canonical codes with the all-ones code of the longest length given to
// category 16, and tables that are no prefix code refused.
TEST(RpfLjpeg, CodeTables) {
  const CodeCase cases[] = {
      {"one code", counts_of({1}), {0}, {{0, "0"}, {16, "1"}}, nullptr},
      {"2 + 1",
       counts_of({0, 2, 1}),
       {0, 1, 2},
       {{0, "00"}, {1, "01"}, {2, "100"}, {16, "111"}},
       nullptr},
      {"16 listed", counts_of({1, 1}), {4, 16}, {{4, "0"}, {16, "11"}}, nullptr},
      {"no codes", counts_of({}), {}, {}, "1 to 16"},
      {"17 codes", counts_of({0, 0, 0, 0, 17}), std::vector<uint8_t>(17, 1), {}, "1 to 16"},
      {"category 17", counts_of({0, 2}), {3, 17}, {}, "categories run from 0 to 16"},
      {"over-full", counts_of({3}), {0, 1, 2}, {}, "more codes of 1 bits"},
      {"all-ones taken", counts_of({2}), {0, 1}, {}, "Huffman table"},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t lengths[LJPEG_SYMBOLS];
    uint16_t codes[LJPEG_SYMBOLS];
    ljpeg_tree tree;
    int16_t ok = 0;
    const std::string out = arctest::capture_stdout([&] {
      ok = ljpeg_make_codes(c.counts.data(), c.values.data(), static_cast<int32_t>(c.values.size()),
                            lengths, codes) &&
           huff_build_tree(lengths, codes, &tree);
    });
    if (c.codes.empty()) {
      EXPECT_EQ(ok, 0);
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
      continue;
    }
    ASSERT_EQ(ok, 1) << out;
    for (int s = 0; s < LJPEG_SYMBOLS; ++s) {
      std::string want;
      for (const auto& p : c.codes)
        if (p.first == s) want = p.second;
      EXPECT_EQ(code_text(lengths[s], codes[s]), want) << "category " << s;
    }
  }
}

struct StreamCase {
  const char* name;
  std::vector<uint8_t> counts, values, data;
  int rows, cols;
  std::vector<int16_t> samples;  // empty: refused
  const char* message;
};

// Coded data made by hand: the sign rule of the extra bits, category 16
// with its 16 bits, a stuffed byte after 0xFF, the prediction, and data
// that is undecodable or ends early.
TEST(RpfLjpeg, HandCodedData) {
  const StreamCase cases[] = {
      // codes 00 (0), 01 (1), 10 (3): 10 010 -> -5, 10 101 -> +5 (sample 0).
      {"signs", counts_of({0, 3}), {0, 1, 3}, {0x95, 0x7F}, 1, 2, {-5, 0}, nullptr},
      // code 1 = category 16, then 16 bits across FF 00 80 00: 0xFF00, then 0.
      {"stuffed 0xFF", counts_of({1}), {0}, {0xFF, 0x00, 0x80, 0x00}, 1, 2, {-256, -256}, nullptr},
      // differences 1 everywhere ("0" and the bit 1 per sample).
      {"prediction",
       counts_of({1}),
       {1},
       {0x55, 0x55, 0x7F},
       3,
       3,
       {1, 2, 3, 2, 4, 6, 3, 6, 9},
       nullptr},
      {"ends early", counts_of({1}), {1}, {0x55, 0x55}, 3, 3, {}, "ends at row 2, column 2"},
      // codes 00, 01, 100, 111 (16): 101 is no code.
      {"no code", counts_of({0, 2, 1}), {0, 1, 2}, {0xA0}, 1, 1, {}, "error in decoding"},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int16_t> samples(static_cast<size_t>(c.rows) * c.cols, 7);
    int16_t ok = 0;
    const std::string out = arctest::capture_stdout([&] {
      ok = ljpeg_decode_tile(samples.data(), c.rows, c.cols, c.data.data(), c.data.size(),
                             c.counts.data(), c.values.data(),
                             static_cast<int32_t>(c.values.size()));
    });
    if (c.samples.empty()) {
      EXPECT_EQ(ok, 0);
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    } else {
      ASSERT_EQ(ok, 1) << out;
      EXPECT_EQ(samples, c.samples);
    }
  }
}

// A CDTED frame whose data the writer's encoder made decodes to the
// writer's posts; an independent lossless-JPEG decoder (GDCM) reads the
// same coded data, wrapped as a standard stream, to the same posts (32768
// higher: the standard predicts the first sample from 32768).
TEST(RpfLjpeg, FrameDecodesAsAnIndependentDecoderReadsIt) {
  const std::string dir = testutil::make_temp_dir("ljpeg_frame");
  rpfw::Rect rect = rpfw::sample_toc(rpfw::Product::CDTED, 1, 1).rects[0];
  rpfw::Frame frame = rpfw::placed(rect, rect.frames[0]);
  frame.cdted_formula = true;
  ASSERT_TRUE(rpfw::write_file(dir + "/" + frame.name, rpfw::frame_bytes(frame)));

  rpftest::ParsedFrame f(dir, frame.name, RPF_CDTED);
  ASSERT_EQ(f.ok, 1) << f.messages;
  uint8_t counts[16], values[16];
  int32_t n = 0;
  std::vector<int16_t> ours(RPF_CDTED_SAMPLES);
  ASSERT_EQ(get_rpf_jpeg_table(&f.f, counts, &n, values), 1);
  ASSERT_EQ(get_rpf_jpeg_tile(&f.f, counts, values, n, ours.data()), 1);
  std::vector<int16_t> posts(RPF_CDTED_SAMPLES);
  for (int r = 0; r < RPF_CDTED_POSTS; ++r)
    for (int c = 0; c < RPF_CDTED_POSTS; ++c)
      posts[size_t(r) * RPF_CDTED_POSTS + c] = rpfw::cdted_elevation(frame, r, c);
  ASSERT_EQ(ours, posts);

  const rpfw::CdtedCode code = rpfw::cdted_encode(posts, RPF_CDTED_POSTS, RPF_CDTED_POSTS);
  ASSERT_TRUE(rpfw::write_file(dir + "/std.jpg",
                               rpfw::standard_ljpeg(code, RPF_CDTED_POSTS, RPF_CDTED_POSTS)));
  std::string out;
  const int status = testutil::run_command(
      "/usr/bin/python3 " +
          testutil::shell_quote(std::string(OSTRAND_SOURCE_DIR) + "/tests/rpf/ljpeg_reference.py") +
          " " + testutil::shell_quote(dir + "/std.jpg") + " " +
          testutil::shell_quote(dir + "/std.raw"),
      &out, true);
  if (status == 3) GTEST_SKIP() << "no independent lossless-JPEG decoder: " << out;
  ASSERT_EQ(status, 0) << out;
  const std::vector<uint8_t> raw = testutil::read_bytes(dir + "/std.raw");
  ASSERT_EQ(raw.size(), RPF_CDTED_SAMPLES * 2);
  size_t differ = 0;
  for (size_t i = 0; i < RPF_CDTED_SAMPLES; ++i) {
    const uint16_t theirs = static_cast<uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
    differ += static_cast<uint16_t>(theirs - 32768) != static_cast<uint16_t>(ours[i]);
  }
  EXPECT_EQ(differ, 0u);
}

}  // namespace
