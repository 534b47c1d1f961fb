// The console's progress line.  iStatusUpdate writes it ending in a carriage
// return and no line feed, so that the next update overwrites it; the line
// is therefore still open after the last update.  Whatever the default
// bodies print next ends it first, and so does the end of the program, so
// that neither a message nor the shell's prompt lands on the progress line.
#pragma once

// Records that a progress line has been written and is still open.
void status_line_opened(void);

// Records that the line has been ended by output that began with a line end.
void status_line_closed(void);

// Ends the open progress line with "\n" (nothing when none is open).
void status_line_end(void);
