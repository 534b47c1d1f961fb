/*
 * Checks the dBASE table writer: the byte layout of the header and field descriptors, the stop on
 * an unknown field type, the status each failed write returns, whole tables read back by dbfdump
 * and ogrinfo, and the helpers that parse dates, build field names, format numbers and text, and
 * search, trim, split and compare strings. A table is written as header, then fields, then
 * records. The lengths given to the header must match the descriptors and records that follow.
 * Each test that writes a file works in its own temporary directory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/testutil.h"
#include "writers/dbf.h"

namespace {

// Zero-initialises the descriptor so its unused bytes are written as zero; strncpy copies at most
// DBF_NAME_LEN characters and zero-pads shorter names.
dbf_field_def field(const char* name, char type, int16_t length, uint8_t decimals = 0) {
  dbf_field_def f{};
  std::strncpy(f.name, name, DBF_NAME_LEN);
  f.type = type;
  f.length = length;
  f.decimals = decimals;
  return f;
}

}  // namespace

TEST(DbfWriter, HeaderAndDescriptorLayout) {
  std::string dir = testutil::make_temp_dir("dbf");
  std::string path = dir + "/t.dbf";
  FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(fp);
  // Four C 80 fields: header 161, record 321. Plus the width encodings.
  std::vector<dbf_field_def> defs = {field("A", 'C', 80), field("B", 'C', 80), field("C", 'C', 80),
                                     field("D", 'C', 80)};
  // 161 is 32 header bytes, plus 4 descriptors of 32 bytes, plus one terminator byte; 321 is one
  // flag byte plus 4 × 80.
  EXPECT_EQ(dbf_header_length(4), 161);
  // The arguments give month 3, day 5 and year 107, but the bytes checked below put the year
  // first: version, year, month, day, the 7 records as four little-endian bytes, then 161 and 321
  // as two little-endian bytes each (0x0141 is 321).
  EXPECT_EQ(dbf_write_header(fp, 3, 3, 5, 107, 161, 321, 7), DBF_OK);
  EXPECT_EQ(dbf_write_fields(fp, 4, defs.data()), DBF_OK);
  dbf_field_def wide[2] = {field("LONGTEXT", 'C', 300), field("VAL", 'N', 22, 10)};
  // A second call appends its own descriptors and its own terminator, so the size check counts two
  // 0x0D bytes.
  EXPECT_EQ(dbf_write_fields(fp, 2, wide), DBF_OK);
  std::fclose(fp);

  std::vector<uint8_t> b = testutil::read_bytes(path);
  ASSERT_EQ(b.size(), 32u + 4 * 32 + 1 + 2 * 32 + 1);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 12),
            (std::vector<uint8_t>{3, 107, 3, 5, 7, 0, 0, 0, 161, 0, 0x41, 0x01}));
  for (int i = 12; i < 32; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(b[32], 'A');
  EXPECT_EQ(b[32 + 11], 'C');
  EXPECT_EQ(b[32 + 16], 80);
  EXPECT_EQ(b[32 + 17], 0);
  EXPECT_EQ(b[32 + 4 * 32], 0x0D);
  const uint8_t* d1 = &b[32 + 4 * 32 + 1];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d1)), "LONGTEXT");
  // A character width of 300 does not fit in byte 16 alone, so the low byte 0x2C goes there and
  // the high byte 0x01 takes the decimals byte (0x012C is 300).
  EXPECT_EQ(d1[16], 0x2C);
  EXPECT_EQ(d1[17], 0x01);
  // A numeric field keeps byte 16 as its width, 22 (0x16), and byte 17 as its 10 decimals (0x0A).
  EXPECT_EQ(d1[32 + 16], 0x16);
  EXPECT_EQ(d1[32 + 17], 0x0A);
}

TEST(DbfWriter, BadTypeStopsBeforeTerminatorAndNoFieldsGiveTerminatorOnly) {
  std::string dir = testutil::make_temp_dir("dbf");
  std::string path = dir + "/t.dbf";
  FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(fp);
  // With no fields, only the terminator is written, so the file starts with 0x0D.
  EXPECT_EQ(dbf_write_fields(fp, 0, nullptr), DBF_OK);
  dbf_field_def defs[3] = {field("OK", 'C', 4), field("BAD", 'X', 4), field("NEVER", 'C', 4)};
  testing::internal::CaptureStdout();
  // The OK descriptor is written, then the unknown type stops the loop with a message on stdout.
  // Neither NEVER nor a terminator follows, so the file ends at 33 bytes.
  EXPECT_EQ(dbf_write_fields(fp, 3, defs), DBF_FIELD_TYPE);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Don't know how to handle type \"X\" fields.\n");
  std::fclose(fp);
  std::vector<uint8_t> b = testutil::read_bytes(path);
  ASSERT_EQ(b.size(), 1u + 32u);
  EXPECT_EQ(b[0], 0x0D);
  EXPECT_EQ(b[1], 'O');
}

TEST(DbfWriter, FailedWritesAnswerTheirCodes) {
  FILE* fp = std::fopen("/dev/full", "wb");
  ASSERT_TRUE(fp);
  // Unbuffered, so each write reaches the full device at once and the function that made it
  // reports the failure, rather than fclose.
  std::setvbuf(fp, nullptr, _IONBF, 0);
  dbf_field_def f = field("A", 'C', 1);
  EXPECT_EQ(dbf_write_header(fp, 3, 1, 1, 126, 65, 2, 0), DBF_HEADER_WRITE);
  EXPECT_EQ(dbf_write_fields(fp, 1, &f), DBF_FIELD_WRITE);
  EXPECT_EQ(dbf_write_record(fp, " x", 2), DBF_RECORD_WRITE);
  std::fclose(fp);
}

// A whole table read back by independent readers: shapelib's dbfdump and OGR.
TEST(DbfWriter, TableReadsInDbfdumpAndOgr) {
  if (!testutil::have_tool("dbfdump") || !testutil::have_tool("ogrinfo")) GTEST_SKIP();
  std::string dir = testutil::make_temp_dir("dbf");
  std::string path = dir + "/t.dbf";
  FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(fp);
  dbf_field_def defs[3] = {field("NAME", 'C', 8), field("COUNT", 'N', 11),
                           field("VALUE", 'N', 22, 10)};
  uint8_t m = 0, d = 0, y = 0;
  ASSERT_EQ(dbf_today(&m, &d, &y), DBF_OK);
  EXPECT_GE(y, 124);  // years since 1900, never the two last digits
  // The header length 129 is 32 + 3 × 32 + 1, and the record length 42 is one flag byte plus 8 +
  // 11 + 22; the record count 2 matches the rows written below.
  ASSERT_EQ(dbf_write_header(fp, 3, m, d, y, 32 * 3 + 33, 1 + 8 + 11 + 22, 2), DBF_OK);
  ASSERT_EQ(dbf_write_fields(fp, 3, defs), DBF_OK);
  struct Row {
    const char* name;
    double count, value;
  } rows[2] = {{"alpha", 42, -1.25}, {"b,c", -7, 1e30}};
  for (const Row& r : rows) {
    char rec[42];
    // A space in the flag byte leaves the record undeleted; the fields then start at offsets 1, 9
    // and 20, each right after the previous field's width.
    rec[0] = ' ';
    dbf_put_text(rec + 1, 8, r.name);
    dbf_put_number(rec + 9, 11, 0, r.count);
    dbf_put_number(rec + 20, 22, 10, r.value);
    ASSERT_EQ(dbf_write_record(fp, rec, sizeof rec), DBF_OK);
  }
  std::fclose(fp);

  std::string out;
  ASSERT_EQ(testutil::run_command("dbfdump -h -r " + testutil::shell_quote(path), &out), 0);
  EXPECT_NE(out.find("Title=`NAME', Width=8"), std::string::npos) << out;
  EXPECT_NE(out.find("Title=`VALUE', Width=22, Decimals=10"), std::string::npos) << out;
  EXPECT_NE(out.find("alpha"), std::string::npos) << out;
  // A number too wide for its field is '*'-filled, not cut into another number.
  EXPECT_NE(out.find(std::string(22, '*')), std::string::npos) << out;

  ASSERT_EQ(testutil::run_command("ogrinfo -ro -al " + testutil::shell_quote(path), &out, true), 0);
  EXPECT_NE(out.find("Feature Count: 2"), std::string::npos) << out;
  EXPECT_NE(out.find("COUNT (Integer64) = 42"), std::string::npos) << out;
  EXPECT_NE(out.find("VALUE (Real) = -1.25"), std::string::npos) << out;
  EXPECT_NE(out.find("VALUE (Real) = (null)"), std::string::npos) << out;  // the '*'-filled one
  // OGR reads the year byte as years since 1900: today's year, not 19xx.
  char year[8];
  std::snprintf(year, sizeof year, "=%d-", 1900 + y);
  EXPECT_NE(out.find(std::string("DBF_DATE_LAST_UPDATE") + year), std::string::npos) << out;
  // The comma inside the text field comes back unchanged, as part of one string.
  EXPECT_NE(out.find("NAME (String) = b,c"), std::string::npos) << out;
}

TEST(DbfWriter, DateFromText) {
  struct Case {
    const char* text;
    int result, month, day, year;
  } cases[] = {
      {"Mon Mar  5 12:00:00 2007\n", DBF_OK, 3, 5, 107},
      {"Sat Dec 31 23:59:59 2026", DBF_OK, 12, 31, 126},
      {"Thu Jan  1 00:00:00 1970", DBF_OK, 1, 1, 70},
      {"Mon Xyz  5 12:00:00 2007", DBF_BAD_DATE, 0, 0, 0},
      {"Mon Mar 32 12:00:00 2007", DBF_BAD_DATE, 0, 0, 0},
      {"Mon Mar  x 12:00:00 2007", DBF_BAD_DATE, 0, 0, 0},
      {"Mon Mar  5 12:00:00 1899", DBF_BAD_DATE, 0, 0, 0},
      {"Mon Mar  5", DBF_BAD_DATE, 0, 0, 0},
  };
  for (const Case& c : cases) {
    uint8_t m = 0, d = 0, y = 0;
    // Parses text laid out like asctime output: the month from its three-letter name, the day, and
    // the year stored as years since 1900. So 2007 becomes 107 and 1970 becomes 70. The bad cases
    // are an unknown month, day 32, a non-digit day, a year before 1900, and text cut short before
    // the year. Each must end with all three outputs at 0.
    EXPECT_EQ(dbf_date_from_text(c.text, &m, &d, &y), c.result) << c.text;
    EXPECT_EQ(m, c.month) << c.text;
    EXPECT_EQ(d, c.day) << c.text;
    EXPECT_EQ(y, c.year) << c.text;
  }
}

TEST(DbfWriter, FieldHelpers) {
  char name[11];
  dbf_field_name(name, "Curr Date");
  // Names are upper-cased, spaces and punctuation become '_', and the result is cut to ten
  // characters, so Map Series Code becomes MAP_SERIES.
  EXPECT_STREQ(name, "CURR_DATE");
  dbf_field_name(name, "Map Series Code");
  EXPECT_STREQ(name, "MAP_SERIES");
  dbf_field_name(name, "a-b.c");
  EXPECT_STREQ(name, "A_B_C");

  struct Num {
    int width, decimals;
    double value;
    const char* text;
  } nums[] = {
      {11, 0, 42, "         42"},
      {11, 0, -2147483648.0, "-2147483648"},
      {22, 10, 0, "          0.0000000000"},
      {22, 10, -12.5, "        -12.5000000000"},
      {22, 10, 123456789012.0, "**********************"},  // needs 23 characters
      {4, 0, 12345, "****"},
      {22, 10, 1.0 / 0.0, "**********************"},
  };
  for (const Num& n : nums) {
    std::string got(static_cast<size_t>(n.width), '?');
    // Numbers are right-justified with exactly the given decimals. A value that needs more than
    // the width, or is infinite, fills the whole field with '*', as 12345 in width 4 does. The
    // buffer starts as '?', so any byte left unwritten would show.
    dbf_put_number(&got[0], n.width, n.decimals, n.value);
    EXPECT_EQ(got, n.text) << n.value;
  }
  char text[6];
  // Text is left-aligned and padded with spaces to the width, or cut at the width, and no
  // terminator is written.
  dbf_put_text(text, 6, "ab");
  EXPECT_EQ(std::string(text, 6), "ab    ");
  dbf_put_text(text, 6, "abcdefgh");
  EXPECT_EQ(std::string(text, 6), "abcdef");
}

TEST(DbfWriter, TextUtilities) {
  // Searches from the given start and returns the index counted from the string's beginning. It
  // returns -1 when the text is absent or the start lies past the end.
  EXPECT_EQ(dbf_find("abcabc", "bc", 0), 1);
  EXPECT_EQ(dbf_find("abcabc", "bc", 2), 4);
  EXPECT_EQ(dbf_find("abcabc", "x", 0), -1);
  EXPECT_EQ(dbf_find("abc", "a", 9), -1);
  char c[2];
  EXPECT_STREQ(dbf_char_text('Q', c), "Q");

  struct Kind {
    const char* text;
    int kind;
  } kinds[] = {
      {"", 0},   {"a\tb", 2}, {"x\x7f", 2}, {"abc", 1},   {"12a", 1}, {"1.2.3", 1},   {"+", 1},
      {"1e", 1}, {"-42", -1}, {"+7", -1},   {"3.25", -2}, {".5", -2}, {"1.5e-3", -3}, {"2E10", -3},
  };
  for (const Kind& k : kinds) {
    // Kinds are 0 for empty text, 2 when a control character such as tab or DEL appears, 1 for
    // other text, -1 for signed or unsigned integers, -2 for decimals and -3 for exponent forms. A
    // lone '+' and '1e' count as text. dbf_is_numeric answers 1 exactly for the negative kinds.
    EXPECT_EQ(dbf_classify(k.text), k.kind) << k.text;
    EXPECT_EQ(dbf_is_numeric(k.text), k.kind < 0 ? 1 : 0) << k.text;
  }

  char t[16];
  std::strcpy(t, "  ab  ");
  // Returns 1 when something was removed and 0 when nothing matched. 'L' strips the left side, 'R'
  // the right, and 'B' and 'Both' strip both sides of the given character.
  EXPECT_EQ(dbf_trim(t, "L", ' '), 1);
  EXPECT_STREQ(t, "ab  ");
  EXPECT_EQ(dbf_trim(t, "R", ' '), 1);
  EXPECT_STREQ(t, "ab");
  EXPECT_EQ(dbf_trim(t, "B", ' '), 0);
  std::strcpy(t, "xxaxx");
  EXPECT_EQ(dbf_trim(t, "Both", 'x'), 1);
  EXPECT_STREQ(t, "a");

  // Copies up to len characters from a 0-based start. The copy stops at the source's end (start 1,
  // length 10 gives bc) and at the destination size less one for the terminator. It returns 0 with
  // an empty result when the start is at the end.
  EXPECT_EQ(dbf_substring("abcdef", t, sizeof t, 2, 3), 1);
  EXPECT_STREQ(t, "cde");
  EXPECT_EQ(dbf_substring("abc", t, sizeof t, 1, 10), 1);
  EXPECT_STREQ(t, "bc");
  EXPECT_EQ(dbf_substring("abc", t, sizeof t, 3, 1), 0);
  EXPECT_STREQ(t, "");
  EXPECT_EQ(dbf_substring("abcdefgh", t, 4, 0, 8), 1);  // bounded by the destination
  EXPECT_STREQ(t, "abc");

  const char* months = "JAN!FEB!MAR!APR!MAY!JUN!JUL!AUG!SEP!OCT!NOV!DEC";
  // Returns the 1-based position of a key in a separator list. In left mode the key must be a
  // prefix: a unique prefix gives its word, a shared one such as JU gives -1, and no match gives
  // 0. Both mode also matches a key inside a word, so EC finds DEC at 12.
  EXPECT_EQ(dbf_word_lookup(months, "MAR", '!', "left"), 3);
  EXPECT_EQ(dbf_word_lookup(months, "DE", '!', "left"), 12);
  EXPECT_EQ(dbf_word_lookup(months, "JU", '!', "left"), -1);
  EXPECT_EQ(dbf_word_lookup(months, "EC", '!', "left"), 0);
  EXPECT_EQ(dbf_word_lookup(months, "EC", '!', "both"), 12);
  EXPECT_EQ(dbf_word_lookup("AB!ABC", "AB", '!', "left"), 1);  // exact match wins

  // Returns 0 for equal strings and the length of the shared prefix when they part later. It
  // returns -1 when even the first characters differ, the empty string included.
  EXPECT_EQ(dbf_compare("abc", "abc"), 0);
  EXPECT_EQ(dbf_compare("abcd", "abxy"), 2);
  EXPECT_EQ(dbf_compare("abc", "xbc"), -1);
  EXPECT_EQ(dbf_compare("", "abc"), -1);

  // With ' ' as the separator, runs of spaces count as one and a tab stays inside its word. With
  // '!', each separator counts, so a!!c has three words and an empty second word, which returns 0.
  EXPECT_EQ(dbf_nth_word("  one   two\tx three", 2, t, sizeof t, ' '), 1);
  EXPECT_STREQ(t, "two\tx");
  EXPECT_EQ(dbf_word_count("  one   two  three  ", ' '), 3);
  EXPECT_EQ(dbf_nth_word("a!!c", 2, t, sizeof t, '!'), 0);
  EXPECT_EQ(dbf_nth_word("a!!c", 3, t, sizeof t, '!'), 1);
  EXPECT_STREQ(t, "c");
  EXPECT_EQ(dbf_word_count("a!!c", '!'), 3);
  EXPECT_EQ(dbf_word_count("", '!'), 0);
}
