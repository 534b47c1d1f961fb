// The coordinate library's error record and the latitude/longitude pair
// reader.
#include "lib/geodesy.h"

#include <cerrno>
#include <cstring>

// Shared by every routine here; coord_error_set resets it on first use by checking `initialised`.
coord_error_record coord_error;

namespace {

// Copies `text` into a field of `size` bytes, or stores the empty text when
// it is NULL or does not fit with its terminator.
void store_field(char* field, size_t size, const char* text) {
  // Text that is too long is dropped, not cut: with `size` 8, seven characters are kept and eight
  // give the empty text.
  if (text == nullptr || strlen(text) >= size) {
    field[0] = '\0';
    return;
  }
  memcpy(field, text, strlen(text) + 1);
}

// Appends " : " and `text` to a field of `size` bytes when the result fits.
void append_note(char* field, size_t size, const char* text) {
  if (text == nullptr) return;
  size_t used = strlen(field);
  // With `size` 16 and "abc" in the field, appending "LATITUDE" needs 3 + 3 + 8 = 14 characters
  // plus the terminator, so it fits; a longer note is dropped whole.
  if (used + 3 + strlen(text) >= size) return;
  memcpy(field + used, " : ", 3);
  memcpy(field + used + 3, text, strlen(text) + 1);
}

}  // namespace

void coord_error_reset() {
  coord_error.initialised = 1;
  coord_error.count = 0;
  coord_error.code = 0;
  coord_error.error_class = 0;
  coord_error.line = 0;
  coord_error.saved_errno = 0;
  coord_error.file[0] = '\0';
  coord_error.message[0] = '\0';
  coord_error.routine[0] = '\0';
}

void coord_error_set(int append, const char* routine, const char* message, int32_t class_word,
                     int32_t code_word, int32_t line, const char* file) {
  // errno is taken before anything else runs, so class word 256 keeps the value the caller's
  // failed call left.
  int saved = errno;
  if (coord_error.initialised != 1) coord_error_reset();
  // A nonzero `append` replaces every field and raises the count; zero only appends notes, so
  // coord_error_unchanged does not notice it.
  if (append != 0) {
    coord_error.line = line;
    store_field(coord_error.file, sizeof coord_error.file, file);
    store_field(coord_error.routine, sizeof coord_error.routine, routine);
    store_field(coord_error.message, sizeof coord_error.message, message);
    coord_error.error_class = class_word;
    coord_error.code = code_word;
    coord_error.count++;
    coord_error.saved_errno = class_word == 256 ? saved : 0;
    return;
  }
  append_note(coord_error.message, sizeof coord_error.message, message);
  append_note(coord_error.routine, sizeof coord_error.routine, routine);
}

// A later coord_error_unchanged returns 1 until a replacing coord_error_set call raises the count
// past this mark.
int32_t coord_error_mark() {
  coord_error.mark = coord_error.count;
  return coord_error.mark;
}

int coord_error_unchanged() { return coord_error.count == coord_error.mark ? 1 : 0; }

int32_t coord_error_class() { return coord_error.error_class & 0x1F00; }

// Bits 13 to 15, shifted down by 12, give twice their value: code 0x6000 yields 6.
int32_t coord_error_severity() {
  int16_t severity = static_cast<int16_t>(coord_error.code & 0xE000);
  return severity >> 12;
}

int decodeLatLon(const char* lat_text, const char* lon_text, double* lat, double* lon) {
  if (lat_text == nullptr || lat_text[0] == '\0') {
    coord_error_set(1, "decodeLatLon", "NULL string passed for latitude", COORD_CLASS_TEXT,
                    COORD_CODE_TEXT, __LINE__, "ridmslib");
    return 0;
  }
  // Latitude is decoded before longitude is looked at, so *lat may be written when the call fails
  // later; a failed decode appends " : LATITUDE" to the current message, and the null routine
  // leaves the routine field as it is.
  if (!decodeDMS(lat_text, lat)) {
    coord_error_set(0, nullptr, "LATITUDE", 0, 0, 0, nullptr);
    return 0;
  }
  if (lon_text == nullptr || lon_text[0] == '\0') {
    coord_error_set(1, "decodeLatLon", "NULL string passed for longitude", COORD_CLASS_TEXT,
                    COORD_CODE_TEXT, __LINE__, "ridmslib");
    return 0;
  }
  if (!decodeDMS(lon_text, lon)) {
    coord_error_set(0, nullptr, "LONGITUDE", 0, 0, 0, nullptr);
    return 0;
  }
  return 1;
}
