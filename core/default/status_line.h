// The console's progress line.  iStatusUpdate writes it ending in a carriage
// return and no line feed, so that the next update overwrites it; the line
// is therefore still open after the last update.  Whatever the default
// bodies print next ends it first, and so does the end of the program, so
// that neither a message nor the shell's prompt lands on the progress line.
//
// The engines report "%ld Percent Complete" at fixed steps of their pixel
// count, so the last report of a finished pass may say less than 100; when
// the output step takes the finished import, the line says 100 first.
#pragma once

// Time of day "%2d:%2d:%2d" (blank-padded, not zero-padded).
void status_time_of_day(char* text, int capacity);

// A new pass begins: no percentage reported yet.
void status_pass_started(void);

// Writes the progress line "<progress>, Current Time:  <time>" ending in a
// carriage return (when status lines are on) and records its percentage
// when it begins with one.
void status_line_print(const char* progress);

// The import has finished: when the last percentage reported since its
// pass began is below 100, a last line says "100 Percent Complete".
void status_pass_finished(void);

// Records that the open line has been ended by output that began with a
// line end.
void status_line_closed(void);

// Ends the open progress line with "\n" (nothing when none is open).
void status_line_end(void);
