#include "support/dbdb5_writer.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "support/testutil.h"

namespace dbdb5w {

namespace {

constexpr int kSamples = 61;  // per row and per column of a 5-degree cell

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int elevation_at(int R, int C) { return -(6000 + 5 * R + 3 * C); }

double elevation(double lat, double lon) { return -(6000 + 5 * lat * 12 + 3 * lon * 12); }

std::string field(double depth) {
  char text[32];
  std::snprintf(text, sizeof text, "%8.1f", depth);
  return text;
}

std::string band_dir(int west) {
  char text[16];
  std::snprintf(text, sizeof text, "%c%03d", west >= 0 ? 'e' : 'w', std::abs(west));
  return text;
}

std::string file_name(int south) {
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d.db5", south >= 0 ? 'n' : 's', std::abs(south));
  return text;
}

std::string cell_text(const Cell& cell) {
  char header[96];
  std::snprintf(header, sizeof header, "%10d%10d%10d%10d%10d%5d%5d", cell.south, cell.west,
                cell.south + 5, cell.west + 5, 5, kSamples, kSamples);
  std::string text = cell.header.empty() ? std::string(header) : cell.header;
  text.resize(80, ' ');
  std::string body;
  for (int r = 0; r < kSamples; ++r) {
    for (int c = 0; c < kSamples; ++c) {
      const int R = cell.south * 12 + r, C = cell.west * 12 + c;
      const auto found = cell.fields.find({R, C});
      if (found != cell.fields.end()) {
        std::string f = found->second;
        f.resize(8, ' ');
        body += f;
      } else {
        body += field(-elevation_at(R, C) + ((R + C) % 2 != 0 ? 0.5 : 0.0));
      }
    }
  }
  if (body.size() % 80 != 0) body.resize(body.size() + 80 - body.size() % 80, ' ');
  text += body;
  if (cell.cut >= 0 && static_cast<size_t>(cell.cut) < text.size()) text.resize(static_cast<size_t>(cell.cut));
  return text;
}

std::string write_tree(const std::string& dir, const Tree& tree) {
  ::mkdir(dir.c_str(), 0777);
  const std::string bath = dir + "/" + (tree.cdrom_names ? "bath;1" : "bath");
  testutil::write_file(bath, "");
  for (const Cell& cell : tree.cells) {
    std::string band = band_dir(cell.west), name = file_name(cell.south);
    if (tree.cdrom_names) {
      band = upper(band);
      name = upper(name) + ";1";
    }
    ::mkdir((dir + "/" + band).c_str(), 0777);
    testutil::write_file(dir + "/" + band + "/" + name, cell_text(cell));
  }
  return bath;
}

}  // namespace dbdb5w
