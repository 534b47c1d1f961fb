// The lossless-JPEG decoder of CDTED frames: code tables, hand-made coded
// data, a whole frame coded by the test-side writer's own encoder, and the
// same coded data decoded by an independent decoder (GDCM).
#include <gtest/gtest.h>

#include <algorithm>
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

// Decodes a standard lossless JPEG stream with the independent decoder
// (GDCM through pydicom) into unsigned 16-bit samples. Answers 3 when that
// decoder is not installed, 0 when *raw holds the samples.
int decode_independently(const std::string& dir, const std::vector<uint8_t>& stream,
                         std::vector<uint16_t>* raw, std::string* out) {
  EXPECT_TRUE(rpfw::write_file(dir + "/std.jpg", stream));
  const int status = testutil::run_command(
      "/usr/bin/python3 " +
          testutil::shell_quote(std::string(OSTRAND_SOURCE_DIR) + "/tests/rpf/ljpeg_reference.py") +
          " " + testutil::shell_quote(dir + "/std.jpg") + " " +
          testutil::shell_quote(dir + "/std.raw"),
      out, true);
  if (status != 0) return status;
  const std::vector<uint8_t> bytes = testutil::read_bytes(dir + "/std.raw");
  raw->resize(bytes.size() / 2);
  for (size_t i = 0; i < raw->size(); ++i)
    (*raw)[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return 0;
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
  std::string out;
  std::vector<uint16_t> raw;
  const int status = decode_independently(
      dir, rpfw::standard_ljpeg(code, RPF_CDTED_POSTS, RPF_CDTED_POSTS), &raw, &out);
  if (status == 3) GTEST_SKIP() << "no independent lossless-JPEG decoder: " << out;
  ASSERT_EQ(status, 0) << out;
  ASSERT_EQ(raw.size(), RPF_CDTED_SAMPLES);
  size_t differ = 0;
  for (size_t i = 0; i < RPF_CDTED_SAMPLES; ++i)
    differ += static_cast<uint16_t>(raw[i] - 32768) != static_cast<uint16_t>(ours[i]);
  EXPECT_EQ(differ, 0u);
}

// Bits written first bit first, a 0x00 stuffed after every 0xFF, the last
// byte filled with 1 bits (as a standard encoder ends its data).
struct bit_sink {
  std::vector<uint8_t> bytes;
  uint32_t acc = 0;
  int n = 0;
  void put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      acc = (acc << 1) | ((value >> i) & 1u);
      if (++n == 8) {
        bytes.push_back(static_cast<uint8_t>(acc));
        if (acc == 0xFF) bytes.push_back(0x00);
        acc = 0;
        n = 0;
      }
    }
  }
  std::vector<uint8_t> finish() {
    while (n != 0) put(1, 1);
    return bytes;
  }
};

int category_of(int32_t d) {
  uint32_t m = static_cast<uint32_t>(d < 0 ? -d : d);
  int c = 0;
  for (; m; m >>= 1) ++c;
  return c;
}

// Codes from their texts ("" = none) for categories 0..16.
void codes_of(const std::vector<std::string>& texts, uint8_t* lengths, uint16_t* codes) {
  for (int s = 0; s < LJPEG_SYMBOLS; ++s) {
    const std::string t = s < static_cast<int>(texts.size()) ? texts[s] : "";
    lengths[s] = static_cast<uint8_t>(t.size());
    codes[s] = t.empty() ? 0 : static_cast<uint16_t>(std::stoul(t, nullptr, 2));
  }
}

// Codes back into tables, and any prefix code made canonical with its
// lengths and order kept; tables the decoder cannot hold are refused.
TEST(RpfLjpeg, CodesBackToCanonicalTables) {
  const struct {
    const char* name;
    std::vector<std::string> in;  // codes of categories 0, 1, ...; [16] category 16
    std::vector<uint8_t> counts;  // expected leading counts; empty: refused
    std::vector<uint8_t> values;
    std::vector<std::string> canonical;
  } cases[] = {
      // The reserved all-ones code of category 16 stays out of the table.
      {"canonical already",
       {"00", "01", "100", "", "", "", "", "", "", "", "", "", "", "", "", "", "111"},
       {0, 2, 1},
       {0, 1, 2},
       {"00", "01", "100", "", "", "", "", "", "", "", "", "", "", "", "", "", "111"}},
      {"not canonical",
       {"1", "01", "000"},
       {1, 1, 1},
       {0, 1, 2},
       {"0", "10", "110", "", "", "", "", "", "", "", "", "", "", "", "", "", "111"}},
      // Order within a length follows the codes: category 1 before 0.
      {"order by code",
       {"101", "100", "0"},
       {1, 0, 2},
       {2, 1, 0},
       {"101", "100", "0", "", "", "", "", "", "", "", "", "", "", "", "", "", "111"}},
      // Category 16 on a code of its own is listed.
      {"16 listed",
       {"", "", "", "", "0", "", "", "", "", "", "", "", "", "", "", "", "11"},
       {1, 1},
       {4, 16},
       {"", "", "", "", "0", "", "", "", "", "", "", "", "", "", "", "", "11"}},
      {"17 codes", std::vector<std::string>(17, "10101"), {}, {}, {}},
      // A complete code leaves category 16 no place of its own.
      {"no room for 16", {"11", "10", "0"}, {}, {}, {}},
      {"17 bits", {"01010101010101010"}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t lengths[LJPEG_SYMBOLS], counts[16], values[16];
    uint16_t codes[LJPEG_SYMBOLS];
    int32_t n = -1;
    codes_of(c.in, lengths, codes);
    int16_t tables = 0, canonical = 0;
    const std::string out = arctest::capture_stdout([&] {
      tables = ljpeg_codes_to_tables(lengths, codes, counts, values, &n);
      canonical = ljpeg_canonical_codes(lengths, codes);
    });
    if (c.counts.empty()) {
      EXPECT_EQ(0, canonical);
      EXPECT_NE(std::string::npos, out.find("Huffman")) << out;
      continue;
    }
    ASSERT_EQ(1, tables) << out;
    ASSERT_EQ(1, canonical) << out;
    std::vector<uint8_t> want = c.counts;
    want.resize(16, 0);
    EXPECT_EQ(want, std::vector<uint8_t>(counts, counts + 16));
    EXPECT_EQ(c.values, std::vector<uint8_t>(values, values + n));
    for (int s = 0; s < LJPEG_SYMBOLS; ++s)
      EXPECT_EQ(s < static_cast<int>(c.canonical.size()) ? c.canonical[s] : "",
                code_text(lengths[s], codes[s]))
          << "category " << s;
  }
}

// The forward prediction, canonical codes made from a prefix code that is
// not canonical, and the table of those codes give coded data that an
// independent lossless-JPEG decoder (GDCM) reads back to the samples, and
// that our decoder reads back too.
TEST(RpfLjpeg, ForwardPredictionAndTablesDecodeIndependently) {
  const std::string dir = testutil::make_temp_dir("ljpeg_forward");
  const int rows = 41, cols = 57;
  std::vector<int16_t> samples(static_cast<size_t>(rows) * cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      // Smooth slopes with cliffs, so that every category up to 14 occurs;
      // values stay within 0..16000 so that no difference needs category 16.
      samples[size_t(r) * cols + c] = static_cast<int16_t>(
          (r * 37 + c * 11 + ((r * c) % 7) * 3 + ((r / 9 + c / 13) % 2) * 15000) % 16001);
  std::vector<int16_t> diff = samples;
  ljpeg_apply_predictor(diff.data(), rows, cols);
  const std::vector<int16_t> small = {1, 2, 3, 2, 4, 6, 3, 6, 9};
  std::vector<int16_t> ones = small;
  ljpeg_apply_predictor(ones.data(), 3, 3);
  EXPECT_EQ(std::vector<int16_t>(9, 1), ones);

  // A prefix code over categories 0..15 in reverse canonical order (every
  // code complemented), leaving the all-zeros place free; category 16 has
  // no code of its own.
  const int length_of[16] = {2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 10};
  uint8_t counts[16] = {};
  uint8_t values[16];
  for (int s = 0; s < 16; ++s) {
    ++counts[length_of[s] - 1];
    values[s] = static_cast<uint8_t>(s);
  }
  uint8_t lengths[LJPEG_SYMBOLS];
  uint16_t codes[LJPEG_SYMBOLS];
  ASSERT_EQ(1, ljpeg_make_codes(counts, values, 16, lengths, codes));
  for (int s = 0; s < 16; ++s)
    codes[s] = static_cast<uint16_t>(~codes[s] & ((1u << lengths[s]) - 1));
  lengths[16] = 0;
  ASSERT_EQ(1, ljpeg_canonical_codes(lengths, codes));
  rpfw::CdtedCode code;
  code.counts.assign(16, 0);
  code.values.assign(16, 0);
  int32_t n = 0;
  ASSERT_EQ(1, ljpeg_codes_to_tables(lengths, codes, code.counts.data(), code.values.data(), &n));
  ASSERT_EQ(16, n);

  bit_sink sink;
  int highest = 0;
  for (int16_t d : diff) {
    const int c = category_of(d);
    ASSERT_LT(c, 16);
    highest = std::max(highest, c);
    sink.put(codes[c], lengths[c]);
    if (c > 0) sink.put(static_cast<uint32_t>(d >= 0 ? d : d + ((1 << c) - 1)), c);
  }
  EXPECT_GE(highest, 14);
  code.stream = sink.finish();

  std::vector<int16_t> ours(samples.size());
  ASSERT_EQ(1, ljpeg_decode_tile(ours.data(), rows, cols, code.stream.data(), code.stream.size(),
                                 code.counts.data(), code.values.data(), n));
  EXPECT_EQ(samples, ours);

  std::string out;
  std::vector<uint16_t> raw;
  const int status = decode_independently(dir, rpfw::standard_ljpeg(code, rows, cols), &raw, &out);
  if (status == 3) GTEST_SKIP() << "no independent lossless-JPEG decoder: " << out;
  ASSERT_EQ(status, 0) << out;
  ASSERT_EQ(raw.size(), samples.size());
  size_t differ = 0;
  for (size_t i = 0; i < samples.size(); ++i)
    differ += static_cast<uint16_t>(raw[i] - 32768) != static_cast<uint16_t>(samples[i]);
  EXPECT_EQ(differ, 0u);
}

// A run of codes without difference bits: stuffed bytes, the all-ones
// code of category 16, and data that holds no code or ends early.
TEST(RpfLjpeg, SymbolRuns) {
  // codes 00 (0), 01 (1), 100 (2), 111 (16)
  const std::vector<uint8_t> counts = counts_of({0, 2, 1}), values = {0, 1, 2};
  uint8_t lengths[LJPEG_SYMBOLS];
  uint16_t codes[LJPEG_SYMBOLS];
  ljpeg_tree tree;
  ASSERT_EQ(1, ljpeg_make_codes(counts.data(), values.data(), 3, lengths, codes));
  ASSERT_EQ(1, huff_build_tree(lengths, codes, &tree));
  const struct {
    const char* name;
    std::vector<uint8_t> data;
    int count;
    std::vector<uint8_t> symbols;
    const char* message;  // part of the refusal
  } cases[] = {
      // 00 01 100 111 01 and 1 bits
      {"run", {0x19, 0xDF}, 5, {0, 1, 2, 16, 1}, nullptr},
      // 111 111 111 00: the first byte 0xFF, its stuffed 0x00 dropped
      {"stuffed", {0xFF, 0x00, 0x9F}, 4, {16, 16, 16, 0}, nullptr},
      {"no code", {0x00, 0xBF}, 5, {0, 0, 0, 0}, "error in decoding: no code at symbol 4"},
      {"ends early", {0x19}, 5, {0, 1, 2}, "ends at symbol 3 of 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> symbols;
    int16_t ok = 0;
    const std::string out = arctest::capture_stdout(
        [&] { ok = huff_decode_symbols(&tree, c.data.data(), c.data.size(), c.count, &symbols); });
    EXPECT_EQ(c.message ? 0 : 1, ok) << out;
    EXPECT_EQ(c.symbols, symbols);
    if (c.message) {
      EXPECT_NE(std::string::npos, out.find(c.message)) << out;
    }
  }
}

// The start of a stream: markers, precision and size checked, the data
// found behind the frame and scan headers.
TEST(RpfLjpeg, StreamHeader) {
  const std::vector<uint8_t> good = {0xFF, 0xD8, 0xFF, 0xC3, 0x00, 0x0B, 16,   0x00, 0x03,
                                     0x00, 0x04, 1,    1,    0x11, 0,    0xFF, 0xDA, 0x00,
                                     0x08, 1,    1,    0x00, 4,    0,    0,    0x5A};
  auto with = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> b = good;
    b[at] = value;
    return b;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"good", good, nullptr},
      {"no image", with(1, 0xD9), "This is not a JPEG image stream  flag ffd9"},
      {"baseline frame", with(3, 0xC0), "This is not a JPEG frame stream  flag ffc0"},
      {"8 bits", with(6, 8), "I only handle 16 bit images"},
      {"rows", with(8, 4), "This is not the number of rows expected"},
      {"columns", with(10, 3), "This is not the number of columns expected"},
      {"cut in the markers", std::vector<uint8_t>(good.begin(), good.begin() + 3),
       "error reading JPEG data"},
      {"cut in the size", std::vector<uint8_t>(good.begin(), good.begin() + 10),
       "error reading JPEG data"},
      {"cut in the scan header", std::vector<uint8_t>(good.begin(), good.begin() + 20),
       "error reading JPEG data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t offset = 0;
    int16_t ok = 0;
    const std::string out = arctest::capture_stdout(
        [&] { ok = ljpeg_read_header(c.bytes.data(), c.bytes.size(), 3, 4, &offset); });
    if (!c.message) {
      ASSERT_EQ(1, ok) << out;
      EXPECT_EQ(25u, offset);
      EXPECT_EQ(0x5A, c.bytes[offset]);
    } else {
      EXPECT_EQ(0, ok);
      EXPECT_EQ(std::string("\n") + c.message + "\n", out);
    }
  }
}

}  // namespace
