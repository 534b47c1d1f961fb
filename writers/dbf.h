// dBASE III table writer (.dbf): the 32-byte file header, the 32-byte field
// descriptors with their 0x0D terminator, and records whose bytes the caller
// has formatted. Used by the 3D shapefile writer and the frame-coverage export.
//
// Every operation answers 1 on success or one of the DBF_ codes below; the
// module prints nothing except for a field type outside "CNFDLMG". It never
// closes or repositions the stream.
#pragma once
#include <cstdint>
#include <cstdio>

// Result codes.
enum {
  DBF_OK = 1,
  DBF_HEADER_WRITE = -103,  // writing the file header failed
  DBF_FIELD_WRITE = -115,   // writing a field descriptor or the terminator failed
  DBF_FIELD_TYPE = -116,    // a field type outside "CNFDLMG"
  DBF_RECORD_WRITE = -125,  // writing a record failed
  DBF_BAD_DATE = -150,      // the date text gave no valid month, day or year
};

constexpr int SZ_DBF_HEADER = 32;      // file header
constexpr int SZ_DBF_DESCRIPTOR = 32;  // one field descriptor
constexpr int DBF_NAME_LEN = 10;       // significant characters of a field name

// A field definition as callers hand it over.
struct dbf_field_def {
  char name[DBF_NAME_LEN + 1];  // NUL-terminated
  char type;                    // one of C N F D L M G
  int16_t length;               // field width in bytes
  uint8_t decimals;             // decimal count (N and F)
  uint8_t spare;
};

// Header length of a table with `field_count` fields: 32 x fields + 33.
constexpr int dbf_header_length(int field_count) { return 32 * field_count + 33; }

// Writes the 32 header bytes at the stream's position. `year` counts years
// since 1900 (2026 is 126), as dBASE reads the byte. → 1 or DBF_HEADER_WRITE.
int dbf_write_header(FILE* fp, uint8_t version, uint8_t month, uint8_t day, uint8_t year,
                     uint16_t header_length, uint16_t record_length, uint32_t record_count);

// Writes one descriptor per definition, then 0x0D. A type outside "CNFDLMG"
// prints "Don't know how to handle type "%c" fields." and answers
// DBF_FIELD_TYPE with the descriptors before it written and no terminator.
// → 1, DBF_FIELD_WRITE or DBF_FIELD_TYPE.
int dbf_write_fields(FILE* fp, int field_count, const dbf_field_def* fields);

// Writes `length` bytes of one record (its first byte the deletion flag).
// → 1 or DBF_RECORD_WRITE.
int dbf_write_record(FILE* fp, const void* bytes, uint16_t length);

// Today's local date: month 1..12, day 1..31, year as years since 1900.
// → 1, or DBF_BAD_DATE with the outputs untouched.
int dbf_today(uint8_t* month, uint8_t* day, uint8_t* year);

// The date step of dbf_today on a given 24-character date text of the form
// "Wed Mar  5 12:00:00 2007". → 1, or DBF_BAD_DATE with the outputs untouched.
int dbf_date_from_text(const char* text, uint8_t* month, uint8_t* day, uint8_t* year);

// --- Field helpers shared by the callers ---

// The written name of a column label: upper-cased, cut to 10 characters,
// every character other than 0-9, A-Z and _ turned into _.
void dbf_field_name(char out[DBF_NAME_LEN + 1], const char* label);

// Fills `width` bytes at `out` (no terminator) with a text left-aligned and
// blank-filled; a longer text keeps its first `width` characters.
void dbf_put_text(char* out, int width, const char* text);

// Fills `width` bytes at `out` (no terminator) with a number right-aligned
// with `decimals` decimals. A number that does not fit the width, or is not
// finite, fills the field with '*' as dBASE does, rather than being cut
// into a different number.
void dbf_put_number(char* out, int width, int decimals, double value);

// --- Text utilities (used by the date step) ---

// First position at or after `start` where `pattern` occurs in `text`, or -1
// (also -1 when start lies past the text).
int dbf_find(const char* text, const char* pattern, int start);
// The one-character text of `c` in `buf` (two bytes at least).
char* dbf_char_text(char c, char* buf);
// Classifier: 0 empty; 2 holds a control character (below 32, or 127);
// 1 not a number; -1 integer; -2 real; -3 exponent form.
int dbf_classify(const char* text);
// 1 when the classifier calls the text an integer, a real or an exponent form.
int dbf_is_numeric(const char* text);
// Removes runs of `c` from the left (mode "L..."), right ("R...") or both
// ends ("B..."); 1 when something was removed.
int dbf_trim(char* text, const char* mode, char c);
// Copies up to `count` characters from the 0-based `start` of `source` into
// `dest` (capacity `dest_size`, always terminated); 1 when start lies inside
// the source, else 0 with an empty destination.
int dbf_substring(const char* source, char* dest, int dest_size, int start, int count);
// 1-based position of `word` among the words of `list`: an exact match wins
// at once; otherwise in mode "left" the single word beginning with `word`,
// in mode "both" the single word containing it; 0 none, -1 ambiguous.
int dbf_word_lookup(const char* list, const char* word, char sep, const char* mode);
// 0 when equal; otherwise the number of leading characters shared, or -1
// when they differ at once or one is empty.
int dbf_compare(const char* a, const char* b);
// The n-th word (1-based) of `list` into `dest` (capacity `dest_size`).
// With blank or tab as separator, runs count as one and leading separators
// are skipped; with any other separator each separator ends a word.
// 1 when the word is not empty.
int dbf_nth_word(const char* list, int n, char* dest, int dest_size, char sep);
// The number of words of `list`, by the rules of dbf_nth_word.
int dbf_word_count(const char* list, char sep);
