// Test-side ISO 8211 writer.
//
// Builds the bytes of ISO 8211 files from plain descriptions so that tests
// can make header files of any shape: well-formed ones like a producer's, and
// hostile ones (patch the returned bytes to break a leader or a directory).
// It is written apart from the library's reader and shares no code with it.
//
// File layout written (all numbers decimal text, zero-padded):
//
//   record  = leader (24 bytes) + directory + FT + field area
//   leader  offset width meaning
//             0      5   record length ("00000" when asked for or > 99999)
//             5      1   interchange level (DDR: Ddr::level; data records: ' ')
//             6      1   leader identifier: 'L' DDR, 'D' or 'R' data record
//             7      3   DDR: "E1 " (inline code extension, version, application)
//            10      2   DDR: field control length ("06"); data records: blanks
//            12      5   base address of the field area = 24 + directory + 1
//            17      3   DDR: " ! " (extended character set); data records: blanks
//            20      1   size of field length in a directory entry
//            21      1   size of field position
//            22      1   '0'
//            23      1   size of field tag
//   directory = one entry per field: tag, length, position (relative to the
//               field area), in that order; then one FT
//   DDR field  = controls + name + UT + labels + UT + formats + FT
//               (controls + name + FT when labels and formats are empty)
//   data field = the caller's bytes + FT (unless Field::terminate is false)
//
// A record with Record::leaderless set is written as its field area alone:
// ISO 8211 records that follow an 'R' record reuse its leader and directory,
// so their fields must have the lengths of that record's fields.
//
// Typical use (the general-information file of a small product):
//
//   using namespace iso8211w;
//   Ddr ddr;
//   ddr.fields = {
//       {"000", "0000;&", "GENERAL_INFORMATION_FILE", "", ""},
//       {"001", "1000;&", "RECORD_ID_FIELD", "RTY!RID", "(A(3),A(2))"},
//       {"DSI", "1000;&", "DATA_SET_ID_FIELD", "PRT!NAM", "(A(4),A(8))"},
//       {"TIM", "2100;&", "TILE_INDEX_MAP_FIELD", "*TSI", "(I(5))"}};
//   Record r;
//   r.fields = {{"001", "GIN01"}, {"DSI", "ADRGABCDEF01"}, {"TIM", "0000100002"}};
//   write_file(dir + "/ABCDEF01.GEN", file_bytes(ddr, {r}));
//
// Fields may repeat within a record (several {"FDR", ...} entries); subfield
// text is built with fixed(), num() and var() below.
#pragma once

#include <string>
#include <vector>

namespace iso8211w {

constexpr char UT = '\x1f';  // unit terminator: ends a variable-width subfield
constexpr char FT = '\x1e';  // field terminator: ends every field and the directory

// Digits of the three parts of a directory entry. A size of 0 means "the
// fewest digits that hold every length (position) of the record", at least 1.
struct EntryMap {
  int size_len = 0;
  int size_pos = 0;
  int size_tag = 3;
};

// One data descriptive field of the DDR.
struct FieldDesc {
  std::string tag;       // e.g. "000" (file control field), "001", "DSI"
  std::string controls;  // field controls, normally 6 characters, e.g. "1600;&"
  std::string name;      // field name, e.g. "RECORD_ID_FIELD"
  std::string labels;    // subfield labels, e.g. "NAM!STR!PRT" or "*LAT!LON"
  std::string formats;   // format controls, e.g. "(A(3),2(A(1),R(7)))"
};

// One field of a data record (or a raw DDR field, see Ddr::raw_fields).
struct Field {
  std::string tag;
  std::string data;       // the field's bytes, subfield terminators included
  bool terminate = true;  // append the field terminator FT
};

struct Ddr {
  std::vector<FieldDesc> fields;
  // Fields written byte for byte after `fields` (for hostile descriptions:
  // over-long names, missing terminators...). Their Field::terminate applies.
  std::vector<Field> raw_fields;
  char level = '2';                         // interchange level (leader byte 5)
  std::string field_control_length = "06";  // leader bytes 10-11
  EntryMap map;
  bool zero_length = false;  // write "00000" as the record length
};

struct Record {
  char leader_id = 'D';  // 'D', or 'R' when the records after it reuse its leader
  std::vector<Field> fields;
  EntryMap map;
  bool zero_length = false;  // write "00000" as the record length
  bool leaderless = false;   // write the field area only (a record after an 'R')
};

// Bytes of one DDR field: controls + name [+ UT + labels + UT + formats] + FT.
std::string field_desc_bytes(const FieldDesc& desc);

// Bytes of the data descriptive record and of one data record.
std::string ddr_bytes(const Ddr& ddr);
std::string record_bytes(const Record& record);

// The whole file: the DDR followed by the records in order.
std::string file_bytes(const Ddr& ddr, const std::vector<Record>& records);

// Writes bytes to a file (created or truncated), as testutil::put_file
// does: false on failure, with "cannot write PATH: REASON" in *error when
// it is given and no file cut short left.
bool write_file(const std::string& path, const std::string& bytes, std::string* error = nullptr);

// Subfield text helpers.
// fixed("AB", 4) == "AB  " (left-aligned, blank-padded, cut when longer).
std::string fixed(const std::string& text, size_t width);
// num(7, 3) == "007"; num(-5, 4) == "-005" (sign first, zero-padded).
std::string num(long value, int width);
// var("AB") == "AB" + UT (a unit-terminated subfield).
std::string var(const std::string& text);

}  // namespace iso8211w
