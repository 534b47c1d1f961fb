// The ini file "vanu.ini" of the start-up directory, and the section-and-key
// reader that also serves the CRP text header files.
//
// Syntax: a section starts at a line "[name...]" (the name matched as a
// prefix, case-sensitively) and runs to the next line that begins with '['.
// A key line: optional blanks and tabs, the key (matched as a prefix), '=',
// the value (everything after the first '=', less trailing "\n" and "\r").
#pragma once
#include <cstdint>
#include <cstdio>
#include "core/files.h"

struct aoi_params;

// Opens "vanu.ini" in startup_dir with `mode`; the current directory (and
// the iSaveDir slot) are left as they were. NULL without a message when the
// file is missing.
FILE* ini_open(const char* mode);
// Looks `key` up in `section` from the start of the stream. Copies the value
// into `buffer` (at most capacity - 1 characters and a terminator) and answers
// 0; when the section or key is missing, copies `default_text` the same way
// and answers -1. A line without '=' is not a key line.
int ini_get(FILE* stream, const char* section, const char* key, const char* default_text,
            char* buffer, int32_t capacity);
// 1 when a header line of the section exists, else 0.
int16_t ini_has_section(FILE* stream, const char* section);
// In directory `dir`, rewrites `file_name` without the lines of `section` and
// puts "[section]\n" last (creating the file when missing); the caller then
// appends the section's key lines. The new file is written beside the old one
// and renamed over it, so a failed write leaves the old file intact; a file
// that exists but cannot be read is left alone and fails the call. Answers
// 1, or 0 after "Unable to write to ini file" / "Unable to append to ini
// file". The current directory is restored in every case.
int16_t ini_put(const DIRECTORY* dir, const char* file_name, const char* section);

// In directory `dir`, sets each of the `count` keys of `section` in
// `file_name` to its value. The section's first line for a key (after
// leading blanks and tabs, the key and '=') is replaced; a key the section
// lacks is added after its last line; a missing section (or file) is added
// at the end. Every other line stays as it was. Written as ini_put writes.
// Answers 1, or 0 without a message when the file cannot be read or
// written. The current directory is restored in every case.
int16_t ini_update_keys(const DIRECTORY* dir, const char* file_name, const char* section,
                        const char* const* keys, const char* const* values, size_t count);

// Area defaults for the windowed area dialog; a missing key leaves the
// built-in default in the field.
// Centre point, zoom and sizes from "Tolvane" or "Velder" (iIniSection
// chooses when both exist).
void ini_read_cpzie(FILE* stream, aoi_params* area);
// Extents and zoom from "Tolvane".
void ini_read_gez(FILE* stream, aoi_params* area);
// Extents and image sizes from "Tolvane".
void ini_read_geie(FILE* stream, aoi_params* area);
