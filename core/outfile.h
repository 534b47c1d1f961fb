// Output files.  Every file the system writes as an output (the VANU raster
// file, each export format and each of its companion files) is opened here
// and then finished or discarded here, so that one place decides how an
// output comes into being and what happens to it when its writer fails.
//
//   out_file_open / out_file_open_spec   create (or truncate) the file
//   out_file_finish                      flush and close, checking both
//   out_file_discard                     close unchecked and remove
//
// Removal policy of a failed output: the name is removed only when it is a
// regular file or a symbolic link (removing a link leaves its target alone);
// a device or FIFO given as the output name (/dev/full, /dev/null) stays.
//
// An OUT_FILE remembers its file by the absolute path it had when it was
// opened, so a finish or discard works whatever directory is current by
// then.  One that is neither finished nor discarded when it goes is
// discarded: an early return never leaves a half-written output behind.
#pragma once
#include <cstdio>
#include <string>

#include "core/files.h"

struct OUT_FILE {
  FILE* stream = nullptr;  // open between the open and the finish or discard
  std::string path;        // absolute path of the file, once opened

  OUT_FILE() = default;
  OUT_FILE(const OUT_FILE&) = delete;
  OUT_FILE& operator=(const OUT_FILE&) = delete;
  ~OUT_FILE();
};

// Opens `name` (relative names count from the current directory) for
// writing with the fopen mode `mode` ("w", "wb", "w+b").  True with
// f->stream set; false when it cannot be created (a name of more than 255
// characters with file_fopen's message, any other failure without one).
bool out_file_open(OUT_FILE* f, const char* name, const char* mode);

// Opens the output of a file record in the record's directory, which is
// current afterwards (a relative directory counts from the current one).
// An output directory that cannot be entered is a failure, never a file
// written into whatever directory is current.  Quiet (`report` false): no
// message.  Reported: the messages of iFileFopen ("iFileFopen -- Error
// changing to directory:%s", "Error opening file \"%s\"").
bool out_file_open_spec(OUT_FILE* f, const FILE_SPEC* spec, const char* mode, bool report = false);

// Finishes a file whose writer has written everything: flushes and closes
// the stream, checking both and any earlier write error of the stream.
// True when the file is complete; false when not, the file then removed
// (removal policy above) and errno kept from the failure.  No message: the
// writer shows its own.
bool out_file_finish(OUT_FILE* f);

// Discards an output: closes the stream (when still open) without checks
// and removes the file (removal policy above), also after a finish, so a
// writer can take back a companion file when a later one fails.  Nothing
// happens for a file that was never opened.
void out_file_discard(OUT_FILE* f);
