// ISO 8211 reader: the header files of the ARC and DGIWG products (ADRG and
// ADRI transmittal header, general information, source and quality files,
// the DGIWG products' header files) are ISO 8211 files. The reader opens a
// file onto a list of open files, parses its data descriptive record (DDR)
// into field descriptions, walks the data records, fetches the bytes of one
// field of one record (iso8211.cpp), and extracts subfields by tag,
// occurrence and label, converted by their format (iso8211_subf.cpp).
//
// Every count, length and position read from a file is checked against the
// bytes actually there: a damaged or hostile file is refused with a message,
// never read past a buffer's end.
//
// Result conventions: the file functions answer 0 or -1, the subfield
// lookups the number of requests filled (0 when none, or on failure). Every
// failure has been reported (iError, iNote or, for a bad leader identifier,
// standard output) before the function returns.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// ---- records ----

// One entry of a record's directory.
struct ISO_DIR_ENTRY {
  char tag[8];       // up to size_tag (at most 7) characters, NUL-terminated
  int32_t length;    // field length in bytes, field terminator included
  int32_t position;  // field start, relative to the record's field area
};

// Format codes of subfields (ISO_SUBF_DESC::type, subs::type).
enum : int16_t {
  ISO_FMT_A = 0,  // character data
  ISO_FMT_I = 1,  // implicit-point integer
  ISO_FMT_R = 2,  // explicit-point real
  ISO_FMT_S = 3,  // explicit-point scaled real
  ISO_FMT_C = 4,  // character-mode bit string ("0101")
  ISO_FMT_B = 5,  // bit field
  ISO_FMT_X = 6,  // filler
};

// One subfield of a field description.
struct ISO_SUBF_DESC {
  char label[8];  // up to 7 characters (longer labels keep their first 7)
  int16_t type;   // format code, ISO_FMT_*
  // Fixed width in characters; -1 for a subfield ended by the unit
  // terminator 0x1F; -(c + 1) for a subfield ended by the character c.
  int16_t width;
};

// One data descriptive field of the DDR.
struct ISO_FIELD_DESC {
  char tag[8];
  int16_t type;         // first two field-control characters as a number ("16" -> 16)
  char* name;           // owned: the field name
  int16_t repeat;       // 0; -1 when the labels begin with "*"; or a format count
  int16_t nsub;         // number of subfield labels
  ISO_SUBF_DESC* subs;  // owned: nsub descriptions
};

// An open ISO 8211 file on a list of open files (the readers' "cfp").
struct CDF {
  int32_t fd;         // read-only descriptor
  char name[258];     // the file name given to isoOpen
  int16_t record_no;  // current record: 0 the DDR, 1 the first data record
  // Leader reuse: 0 normal; 1 the current record has leader identifier "R";
  // -1 the current record has no leader and reuses that record's directory.
  int16_t reuse;
  int32_t rec_start;  // file position of the current record
  int32_t rec_len;    // length of the current record
  // Base address of the field area (leader bytes 12-16). Five digits: held in
  // 32 bits, as a 16-bit value would wrap for bases above 32767.
  int32_t base;
  int16_t size_tag;  // leader byte 23
  int16_t size_len;  // leader byte 20
  int16_t size_pos;  // leader byte 21
  int16_t nfdesc;    // number of field descriptions
  ISO_FIELD_DESC* fdesc;
  int16_t ndir;  // directory entries of the current record
  ISO_DIR_ENTRY* dir;
  CDF* next;  // next open file on the list
};

// One subfield request of the lookups: the label goes in, the format code
// and the value come out.
struct subs {
  char label[8];  // in: label wanted; its first 6 characters are compared
  // out: format code of the subfield found (ISO_FMT_*), -1 when not found.
  int16_t type;
  // out: after isoGetSUBF / isoGetMultSUBF, val.A is an owned copy of the
  // subfield text (NULL when not found). After the typed extraction:
  // I -> val.I (decimal value), R and S -> val.R (isoAtof), C -> val.I (the
  // characters' lowest bits, first character most significant); A, B and X
  // keep val.A. Release the texts with isoFreeSUBF.
  union {
    char* A;
    int32_t I;
    double R;
  } val;
};

// ---- files, records, fields ----

// Opens `name` (found in any letter case) in the current directory, links a
// new CDF at the head of *list, reads the DDR and builds the field
// descriptions. 0 with *cfp set; -1 after a message, with *cfp NULL and the
// list unchanged (a file that is there but does not open is named with the
// system's reason).
int isoOpen(CDF** list, const char* name, CDF** cfp);

// Closes the file, frees its descriptions and directory, unlinks it from
// *list and sets *cfp to NULL; the record is freed even when the close fails
// or the file is not on the list (then "***** Error-- couldn't find CDF
// pointer on linked list!" is shown). 0, or -1 when the close failed
// ("Error closing file").
int isoClose(CDF** list, CDF** cfp);

// Moves from the record at *rec_start of *rec_len bytes to the next record
// and reads its leader into the in-out values. After a record with leader
// identifier "R" (*reuse 1) the following records have no leader: the record
// length becomes the field area length and *reuse -1. 0; -1 after a message
// (the in-out values may then have moved: reread the DDR before going on).
int isoNextDR(int32_t fd, int32_t* rec_start, int32_t* rec_len, int32_t* base, int16_t* size_tag,
              int16_t* size_len, int16_t* size_pos, int16_t* reuse);

// Reads the directory of the current record (which must have its own
// leader) into cfp->dir / cfp->ndir. 0; -1 after a message, the directory
// then empty. The file position is restored.
int isoReadDir(CDF* cfp);

// Reads bytes of field `tag_num` (1-based, directory order) of data record
// `d_rec` (1-based). The file is `cfp`, or when NULL the file on *list named
// `name` (the exact name first, else the first whose name contains it),
// opened onto *list when there is none.
//   tag:     out, the field's tag (8 bytes; seven blanks on a field error)
//   length:  in the bytes wanted, out the bytes read
//   offset:  in: 0 or more to read from that offset within the field; -1 to
//            continue the previous read of the same field (never past its end)
//   buf:     receives the bytes (at least *length bytes); not NUL-terminated
//   err:     out, 1 when the fetch failed, else 0
//   rec_out: out, the record reached
//   tag_out: out, the field number reached (0 or the record's field count on
//            a field-number error)
//   off_err: out, 2 when the offset is below -1, 1 when it is beyond the field
// Answers the CDF, or NULL after a message.
CDF* isoGetField(CDF** list, CDF* cfp, const char* name, int16_t d_rec, int16_t tag_num, char* tag,
                 int32_t* length, int32_t* offset, char* buf, int16_t* err, int16_t* rec_out,
                 int16_t* tag_out, int16_t* off_err);

// ---- subfield extraction ----

// Looks up occurrence `occ` (1 = first) of the field tagged `tag` (first 3
// characters) in data record `d_rec` of the file `name` on *list, and for
// each of the *nsubs requests stores the first subfield whose label matches
// on its first 6 characters: type and an owned text in val.A (type -1 and
// NULL when the label is not in the field). Answers the number of requests
// filled; 0 when none matched or on failure (message shown). `status`:
// 0 found, 1 no field description with that tag, 2 the tag is not in the
// record, 3 fewer occurrences than asked for, 4 a subfield reaches beyond
// the field data. `err` and `rec_out` come from the field fetch.
int16_t isoGetSUBF(CDF** list, const char* name, int16_t d_rec, const char* tag, int16_t occ,
                   int16_t* nsubs, subs* req, int16_t* err, int16_t* rec_out, int16_t* status);

// isoGetSUBF, then the typed conversion of every entry (see `subs`). A count
// of 0 shows "error from isoGetSUBF".
int16_t isoExtractSUBF(CDF** list, const char* name, int16_t d_rec, const char* tag, int16_t occ,
                       int16_t* nsubs, subs* req, int16_t* err, int16_t* rec_out, int16_t* status);

// Repetitions of a repeating field: `req` holds reps x *per_rep entries, the
// labels of one repetition repeated for each; repetition r fills entries
// r * *per_rep ... Within a repetition give the requests in subfield order,
// the last being the repetition's last subfield or a label it does not have.
int16_t isoGetMultSUBF(CDF** list, const char* name, int16_t d_rec, const char* tag, int16_t occ,
                       int16_t reps, int16_t* per_rep, subs* req, int16_t* err, int16_t* rec_out,
                       int16_t* status);
// isoGetMultSUBF, then the typed conversion; 0 shows "error from isoGetMultSUBF".
int16_t isoExtractMultSUBF(CDF** list, const char* name, int16_t d_rec, const char* tag,
                           int16_t occ, int16_t reps, int16_t* per_rep, subs* req, int16_t* err,
                           int16_t* rec_out, int16_t* status);

// Frees the texts of the entries (types A, B and X) and sets every entry's
// type to 0 and value to NULL. Answers 1.
int16_t isoFreeSUBF(subs* req, int16_t count);

// Decodes the "TIM" field of cfp's current record into tim[rows * cols]
// (row by row), searching the record's fields from `first_field` on. Every
// number has width = field length / (rows * cols) decimal digits. 0; -1
// after a message (no TIM field, no room for a digit, a non-digit, a short
// read, no memory), `tim` then possibly partly filled.
int isoGetTIM(CDF** list, CDF* cfp, int32_t* tim, int16_t rows, int16_t cols, int16_t first_field);

// ---- numbers ----

// The decimal value of `text`, its first "D" read as an exponent "E"
// (1.5D+02 -> 150). The text is not changed.
double isoAtof(const char* text);

// Whether `head`, the first bytes of a file, opens with an ISO 8211 leader:
// five digits of record length and the leader identifier "L" at byte 6 (of
// a leader of 24 bytes).
bool iso8211_leader(const std::string& head);

// Degrees of the first n characters of `buf` read by dms_text_to_deg (the
// text ends earlier at a NUL). `buf` is not changed.
double isoAtofN(const char* buf, int n);

// Reads a packed [+-]DDDMMSS.ss text (blanks and "+" read as "0") into
// decimal degrees: "+0453030.5" -> 45.508472..., "-1203000" -> -120.5.
// Answers 0. The text is not changed.
int dms_text_to_deg(const char* text, double* deg);
