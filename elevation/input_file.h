// Product files of the elevation readers (DTED cells and area lists, DBDB5
// cells, the DBDBV set, the ETOPO5 grid), opened alike.
#pragma once
#include <cstdio>

// Opens `name` in the current directory (any letter case, ";1" suffix) for
// binary reading. A name that matches nothing answers NULL without a
// message (a missing cell is no error); one that is no regular file (a
// FIFO, device or directory) answers NULL after "\"PATH\" is not a regular
// file.", PATH its full path. An opened file is noted as an input of the
// run (core/files.h).
FILE* elev_open_input(const char* name);
