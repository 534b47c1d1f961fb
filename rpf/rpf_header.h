// RPF files: byte order, the checked file reader, the NITF 2.0 file header,
// the RPF header and the location section.
//
// Every file of an RPF product (the table of contents A.TOC and each frame
// file) starts either with an RPF header or with a NITF 2.0 file header
// whose user-defined header data holds the RPF header under the tag
// "RPFHDR". The RPF header gives the byte order of the file's binary
// numbers and the position of its location section, which lists where each
// numbered component lies.
//
// Byte order belongs to one file: the header's indicator is kept in the
// record that owns the header (rpf_header.endian, copied into the open
// rpf_file), and every number is read through it. Reading one file never
// changes how another is read.
//
// Every read is checked against the bytes in the file: a read that would
// pass the end fails with a message naming the file. Result convention:
// int16_t 1 success, 0 failure with the message already shown (iError).
//
// File layouts (offsets in bytes; numbers in the file's byte order):
//
// NITF 2.0 file header, as far as it is read: fixed-width text fields, see
// kNitfFields in rpf_header.cpp (file type "NITF02.00" 9, ... security
// downgrade 6, downgrading event 40 only after "999998", ... header length
// 6, then six segment groups, each a 3-digit count and that many pairs of
// lengths: images 6+10, symbols 4+6, labels 4+3, texts 4+5, data extensions
// 4+9, reserved extensions 4+7), user-defined header data length 5,
// overflow 3, first tag 6 (must be "RPFHDR") and its length 5. The RPF
// header follows.
//
// RPF header, SZ_RPF_HEADER bytes:
//   0   1  little/big-endian indicator: 0 = big-endian numbers, else little
//   1   2  header section length
//   3  12  file name
//  15   1  new/replacement indicator
//  16  15  governing standard number
//  31   8  governing standard date
//  39   1  security classification
//  40   2  country code
//  42   2  release marking
//  44   4  location section location (file offset)
//
// Location section, at the header's location section location:
//   0   2  location section length            (not used)
//   2   4  component location table offset    (not used: table at 14)
//   6   2  number of component location records
//   8   2  component location record length   (not used: records are 10)
//  10   4  component aggregate length          (not used)
//  14  10n component location records: id 2, length 4, location 4
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Product type of an RPF file.
typedef int32_t rpf_type;
enum : int32_t { RPF_CADRG = 0, RPF_CIB = 1, RPF_CDTED = 2, RPF_RDTED = 3 };

constexpr size_t SZ_RPF_HEADER = 48;
static_assert(1 + 2 + 12 + 1 + 15 + 8 + 1 + 2 + 2 + 4 == SZ_RPF_HEADER,
              "RPF header fields add up to 48 bytes");
constexpr size_t SZ_RPF_LOC_HEADER = 14;
constexpr size_t SZ_RPF_LOC_RECORD = 10;
static_assert(2 + 2 + 2 + 2 + 4 + 2 == SZ_RPF_LOC_HEADER, "location section header");
static_assert(2 + 4 + 4 == SZ_RPF_LOC_RECORD, "component location record");

// Component ids asked for by the readers.
enum : uint16_t {
  RPF_LOC_HEADER = 128,           // the RPF header itself
  RPF_LOC_COVERAGE = 130,         // coverage section
  RPF_LOC_COMPRESSION = 131,      // compression section
  RPF_LOC_LOOKUP = 132,           // compression lookup subsection (VQ)
  RPF_LOC_COMP_PARAMS = 133,      // compression parameter subsection (CDTED)
  RPF_LOC_COLOR_HEADER = 134,     // colour/grey section subheader
  RPF_LOC_COLORMAP = 135,         // colormap subsection
  RPF_LOC_IMAGE = 136,            // image description subheader
  RPF_LOC_DISPLAY = 137,          // image display parameters subheader
  RPF_LOC_MASK = 138,             // mask subsection
  RPF_LOC_CONVERTER = 139,        // colour converter subsection
  RPF_LOC_SPATIAL = 140,          // spatial data subsection
  RPF_LOC_ATTR_HEADER = 141,      // attribute section subheader
  RPF_LOC_ATTRIBUTES = 142,       // attribute subsection
  RPF_LOC_AREAL = 143,            // explicit areal coverage table
  RPF_LOC_REPLACE_HEADER = 146,   // replace/update section subheader
  RPF_LOC_REPLACE = 147,          // replace/update table
  RPF_LOC_BOUNDARY_HEADER = 148,  // boundary rectangle section subheader
  RPF_LOC_BOUNDARY = 149,         // boundary rectangle table
  RPF_LOC_INDEX_HEADER = 150,     // frame file index section subheader
  RPF_LOC_INDEX = 151,            // frame file index subsection
};

// The RPF header as kept in memory. Texts are terminated in their own
// storage. `new_flag` and `class_` are the new/replacement indicator and
// the security classification (their short names are C++ keywords).
struct rpf_header {
  uint8_t endian;        // indicator as read: 0 = big-endian numbers
  uint16_t hdr_sec_len;  // header section length
  char filename[13];
  uint8_t new_flag;
  char standard_num[16];  // governing standard number
  char standard_date[9];
  char class_;
  char country[3];
  char release[3];
  uint32_t locphysloc;  // file offset of the location section
  int32_t loclogloc;    // never filled: 0
};

// One request of a location lookup: the component id wanted and its file
// offset, -1 when the file lists no component with that id.
struct rpf_location {
  uint16_t id;
  int32_t location;
};

// ---------------------------------------------------------------------------
// Numbers in a file's byte order (`endian` is the header's indicator).

uint16_t rpf_u16(uint8_t endian, const uint8_t* p);
uint32_t rpf_u32(uint8_t endian, const uint8_t* p);
float rpf_f32(uint8_t endian, const uint8_t* p);
double rpf_f64(uint8_t endian, const uint8_t* p);
// Reverses the n bytes at `buffer` when the file's numbers are big-endian
// (indicator 0) and the host is little-endian; otherwise nothing. For
// arrays of samples read whole: call once per sample.
void rpf_swap(uint8_t endian, void* buffer, size_t n);

// ---------------------------------------------------------------------------
// An open RPF file: a read-only descriptor, the file's length, its byte
// order (set by rpf_read_header) and its path for messages. Reads are
// positioned (no shared file position) and served from a small window kept
// in memory. Closed by rpf_close or when the record goes out of scope.
struct rpf_file {
  int fd = -1;
  int64_t size = 0;
  uint8_t endian = 0;
  std::string path;
  std::vector<uint8_t> window;  // bytes from window_at on
  int64_t window_at = 0;

  rpf_file() = default;
  rpf_file(const rpf_file&) = delete;
  rpf_file& operator=(const rpf_file&) = delete;
  ~rpf_file();
};

// Opens `directory` + `name` (directory may be NULL or empty; a '/' is put
// between them unless the directory ends in one). The path is found through
// the case and ";1" resolver. Answers 1; 0 when the file cannot be opened,
// is not a regular file (after file_open's message) or its path is too
// long: the caller shows its own message with file->path, which names the
// file either way, and errno holds the system's reason (EINVAL for a file
// or path refused; see file_open_reason).
int16_t rpf_open(rpf_file* file, const char* directory, const char* name);
void rpf_close(rpf_file* file);

// Reads `count` bytes at `offset`. Answers 1 when all of them are in the
// file; 0 after "RPF file %s ends before byte %lld (%lld bytes needed at
// %lld)" (the buffer may then be partly written).
int16_t rpf_read(rpf_file* file, int64_t offset, void* buffer, size_t count);

// ---------------------------------------------------------------------------
// NITF 2.0 file header.

// One NITF segment group: its count text and each segment's two length
// texts (subheader length, data length).
struct rpf_nitf_group {
  char count[4];
  std::vector<std::pair<std::string, std::string>> lengths;
};

// The NITF 2.0 file header's texts, each terminated; `groups` in file
// order: images, symbols, labels, texts, data extensions, reserved
// extensions. `fsdevt` is empty unless the downgrade is "999998".
struct rpf_nitf_header {
  char fhdr[10], clevel[3], stype[5], ostaid[11], fdt[15], ftitle[81], fsclas[2];
  char fscode[41], fsctlh[41], fsrel[41], fscaut[21], fsctln[21], fsdwng[7], fsdevt[41];
  char fscop[6], fscpys[6], encryp[2], oname[28], ophone[19], fl[13], hl[7];
  rpf_nitf_group groups[6];
  char udhdl[6], udhofl[4], tag[7], tag_len[6];
  int64_t end;  // offset after the last field read (the RPF header when the tag is "RPFHDR")
};

// Reads the NITF file header of `file` from byte 0. The tag and its length
// are read only when the file reaches them; the tag length only when the
// tag is "RPFHDR". Answers 1 when every field up to the tag was read (the
// tag may be another text: the caller decides); 0 after a message when the
// file ends inside the header or a count is not a number.
int16_t rpf_read_nitf_header(rpf_file* file, rpf_nitf_header* header);

// Skips the NITF file header: *rpf_start receives the offset of the RPF
// header after the "RPFHDR" record. Answers 0 after a message when the
// header cannot be read or its first tag is not "RPFHDR" ("nitf header:
// registered data tag is not RPFHDR").
int16_t skip_nitf_header(rpf_file* file, int64_t* rpf_start);

// Reads the RPF header of `file`: after the NITF file header when the file
// begins with "NITF", else at byte 0. Fills `head` and *nitf_hdr_len (the
// header's offset) and sets file->endian. Answers 1, or 0 after a message;
// on failure `head` and *nitf_hdr_len are left zeroed.
int16_t rpf_read_header(rpf_file* file, rpf_header* head, int32_t* nitf_hdr_len);

// Looks up the components of `file` (its header read) in the location
// section at `location`: each request receives the location of the last
// record with its id, or -1. A location beyond what an int32 holds is kept
// as INT32_MAX, past the end of any file this reads. Answers 1, or 0 after a
// message when the section or its records are not all in the file (the
// requests are then all -1).
int16_t rpf_find_sections(rpf_file* file, int64_t location, rpf_location* requests, int32_t count);

// Location of `id` among requests filled by rpf_find_sections, -1 when not
// found or not requested.
int32_t rpf_location_of(const rpf_location* requests, int32_t count, uint16_t id);

// Joins a directory and a file name into `out` (capacity bytes): one '/'
// between them unless the directory is empty or ends in '/'. Answers 1, or
// 0 (out set to "") when it does not fit.
int16_t rpf_join_path(const char* directory, const char* name, char* out, size_t capacity);
