// Product files of the elevation readers (DTED cells and area lists, DBDB5
// cells, the DBDBV set, the ETOPO5 grid), opened alike, and the files that
// mark a product's directory (a DTED disc's "dmed", a bathymetric tree's
// "bath"), checked alike.
#pragma once
#include <cstdio>

#include "core/files.h"

// Opens `name` in the current directory (any letter case, ";1" suffix) for
// binary reading. A name that matches nothing answers NULL without a
// message (a missing cell is no error); one that is no regular file (a
// FIFO, device or directory) answers NULL after "\"PATH\" is not a regular
// file.", PATH its full path; one that the system cannot look at or open
// (an I/O error, a file the user may not read) answers NULL without a
// message, elev_why_unopened telling why. An opened file is noted as an
// input of the run (core/files.h).
FILE* elev_open_input(const char* name);

// Why a product file that elev_open_input did not open, at `path` (any
// letter case), is not open: nothing is there (a missing file, a link that
// leads nowhere); it is no regular file (refused with its message); or
// something is there that the system cannot look at or open (an I/O error,
// a file the user may not read), which the caller names itself with
// *reason, the system's reason (errno; 0 for the other two answers, and
// when the file opens now; file_open_reason gives the end of its message).
enum elev_unopened { ELEV_ABSENT, ELEV_NOT_REGULAR, ELEV_UNREADABLE };
elev_unopened elev_why_unopened(const char* path, int* reason);

// Whether the file that marks a product's directory, the one `spec` names
// (its directory and name, as iNextInput answers them), may stand for the
// product: it is never read, only looked at (stat: opening a FIFO would
// wait). Answers true when it is a regular file or missing (the directory
// alone names the product); false after "\"PATH\" is not a regular file."
// (iError), PATH its directory and name, when it is a FIFO, a device or a
// directory, or after "\"PATH\" cannot be examined: REASON" when the system
// cannot look at it (REASON its text of the error, as "Input/output
// error").
bool elev_marker_usable(const FILE_SPEC* spec);
