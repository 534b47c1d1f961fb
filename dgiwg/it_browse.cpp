// IT listing: the header of every map of a file's directory, one labelled
// line per field.
#include <cstdarg>
#include <cstdio>

#include "core/iface.h"
#include "dgiwg/it_product.h"

namespace {

// Appends one formatted line.
void add_line(TEXT_LIST* lines, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a 256-byte buffer; vsnprintf cuts longer text to 255 characters and always ends it
// with a NUL, so each added line stays bounded.
void add_line(TEXT_LIST* lines, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  text_list_add(lines, 0, text, 0);
}

// A text field up to its first NUL or the end of the field.
int text_width(const char* text, size_t field) {
  // The length becomes the precision of %.*s, so a field with no NUL prints only its own bytes
  // rather than running past it.
  return static_cast<int>(it_text_length(text, field));
}

void add_header(TEXT_LIST* lines, const it_header& h) {
  add_line(lines, "Version %d", h.Version);
  add_line(lines, "SheetNumber %.*s", text_width(h.SheetNumber, sizeof h.SheetNumber),
           h.SheetNumber);
  add_line(lines, "SheetName %.*s", text_width(h.SheetName, sizeof h.SheetName), h.SheetName);
  for (int i = 0; i < 3; ++i) add_line(lines, "Release %ld %d", static_cast<long>(i), h.Release[i]);
  add_line(lines, "Year %d", h.Year);
  add_line(lines, "ResolutionMicrons %f", static_cast<double>(h.ResolutionMicrons));
  add_line(lines, "ResolutionMeters %f", static_cast<double>(h.ResolutionMeters));
  add_line(lines, "System %.*s", text_width(h.System, sizeof h.System), h.System);
  for (int i = 0; i < 4; ++i)
    add_line(lines, "EdgeCoordinates %ld %.2lf %.2lf", static_cast<long>(i),
             h.EdgeCoordinates[i].easting, h.EdgeCoordinates[i].northing);
  add_line(lines, "NumFrameCoordinates %d", h.NumFrameCoordinates);
  // Bounded by both the header's count and IT_MAX_FRAME_POINTS, so a count larger than the array
  // lists only the stored points while the line above still shows the raw count.
  for (int i = 0; i < h.NumFrameCoordinates && i < IT_MAX_FRAME_POINTS; ++i)
    add_line(lines, "FrameCoordinates %ld %.2lf %.2lf", static_cast<long>(i),
             h.FrameCoordinates[i].easting, h.FrameCoordinates[i].northing);
  add_line(lines, "NumColors %d", h.NumColors);
  // Same double bound as the frame points, using IT_MAX_COLORS; each entry prints its three
  // components at width 3.
  for (int i = 0; i < h.NumColors && i < IT_MAX_COLORS; ++i)
    add_line(lines, "Palette %ld %3ld %3ld %3ld", static_cast<long>(i),
             static_cast<long>(h.Palette[i][0]), static_cast<long>(h.Palette[i][1]),
             static_cast<long>(h.Palette[i][2]));
  add_line(lines, "NumTilesY %d", h.NumTilesY);
  add_line(lines, "NumTilesX %d", h.NumTilesX);
  add_line(lines, "TileTablePtr %ld", static_cast<long>(h.TileTablePtr));
  add_line(lines, "DataChecksum %d", h.DataChecksum);
  add_line(lines, "HeaderChecksum %d", h.HeaderChecksum);
}

}  // namespace

TEXT_LIST* it_listing_lines(const it_directory_entry* list) {
  TEXT_LIST* lines = text_list_new();
  if (!lines) return nullptr;
  // %-15.15s pads or cuts the label to exactly 15 characters: the 14-character "Comment Header"
  // gets one trailing space before the text.
  add_line(lines, "%-15.15s%s", "Comment Header", "IT FILE -- .IT");
  add_line(lines, "%-15.15s%s", "Comment Header", "Directory Entrys");
  // Follows next links until null; an empty list gives only the three comment lines and the
  // closing blank one.
  for (const it_directory_entry* e = list; e; e = e->next) add_header(lines, e->header);
  add_line(lines, "%-15.15s%s", "Comment Header", "END OF IT FILE DATA");
  add_line(lines, "%s", " ");
  return lines;
}

void it_show_listing(const it_directory_entry* list) {
  TEXT_LIST* lines = it_listing_lines(list);
  if (!lines) return;
  iShowList("IT File Listing", lines);
  text_list_free(lines);
}

int16_t it_browse(void) {
  char prompt[] = "Choose .IT file";
  int32_t cancelled = 0;
  FILE_SPEC* spec =
      iNextInput(nullptr, nullptr, &cancelled, nullptr, prompt, nullptr, nullptr, "it");
  // With no file spec the startup directory is still restored before returning 0.
  if (!spec) {
    iSetDir(&startup_dir);
    return 0;
  }
  int16_t ok = 0;
  it_directory_entry* list = it_read_file(spec, &ok);
  iProcessEvents();
  // A file that cannot be opened lists as an empty directory; the listing
  // still fails.
  if (ok != 0) it_show_listing(list);
  iProcessEvents();
  it_free_file(&list);
  iFree(spec);
  const int16_t back = iSetDir(&startup_dir);
  // Every path restores the startup directory; only ok equal to 1 returns that call's result, so
  // other nonzero values show a listing yet return 0.
  return ok == 1 ? back : 0;
}
