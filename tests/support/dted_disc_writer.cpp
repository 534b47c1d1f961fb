#include "support/dted_disc_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "support/testutil.h"

namespace dtedw {

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The name as written on the disc.
std::string on_disc(const Disc& disc, const std::string& name, bool file) {
  return disc.upper_case ? upper(name) + (file ? ";1" : "") : name;
}

std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

}  // namespace

double elevation(double lat, double lon) {
  return 300 + 500 * std::sin(lon * 1.7 + lat * 0.9) + 300 * std::cos(lat * 2.3 - lon * 0.4) +
         40 * std::sin(lon * 23 + lat * 17);
}

int points_per_profile(int level) { return level == 0 ? 121 : level == 1 ? 1201 : 3601; }

int profiles(int level, int lat) {
  const int a = lat < 0 ? -lat - 1 : lat;  // the cell's latitude band by its far edge
  const int factor = a < 50 ? 1 : a < 70 ? 2 : a < 75 ? 3 : a < 80 ? 4 : 6;
  return (points_per_profile(level) - 1) / factor + 1;
}

std::string lon_dir(int lon) {
  char text[16];
  std::snprintf(text, sizeof text, "%c%03d", lon < 0 ? 'w' : 'e', std::abs(lon));
  return text;
}

std::string lat_name(int lat) {
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d", lat < 0 ? 's' : 'n', std::abs(lat));
  return text;
}

std::string cell_path(const Disc& disc, const Cell& cell) {
  return on_disc(disc, "dted", false) + "/" + on_disc(disc, lon_dir(cell.lon), false) + "/" +
         on_disc(disc, lat_name(cell.lat) + ".dt" + std::to_string(disc.level), true);
}

std::string onc_dir_text(const Disc& disc) {
  std::map<int, std::set<int>> columns;
  for (const Cell& c : disc.cells) columns[c.lon].insert(c.lat);
  std::string text = "DTED LEVEL " + std::to_string(disc.level) + " AREA LIST\r\n\r\n";
  for (const auto& [lon, lats] : columns) {
    text += "    " + upper(lon_dir(lon)) + "\r\n";
    for (int lat : lats)
      text += "         " + upper(lat_name(lat)) + "   " + std::to_string(disc.level) + "\r\n";
  }
  return text;
}

bool write_disc(const std::string& dir, const Disc& disc, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  const std::string text_dir = dir + "/" + on_disc(disc, "text", false);
  if (!testutil::make_folders(text_dir, error) ||
      !testutil::put_file(dir + "/" + on_disc(disc, "dmed", true), "DMED test disc\r\n", error) ||
      !testutil::put_file(text_dir + "/" + on_disc(disc, "onc.dir", true), onc_dir_text(disc),
                          error) ||
      !testutil::put_file(text_dir + "/" + on_disc(disc, "read.me", true), disc.readme, error))
    return false;

  // The posts of each cell as a raster GDAL reads (EHdr: 16-bit
  // little-endian rows from the north, ULXMAP/ULYMAP the centre of the
  // first post), made into a cell by gdal_translate, all in a scratch
  // folder of this run's own in the system's temporary folder (which every
  // user may write); the cell's bytes are then written into place
  // here, so that a folder that may not be written or a full disc is named
  // with the system's reason (GDAL's messages give none). After a failure
  // the cells written are removed: none is left cut short.
  const char* temp = std::getenv("TMPDIR");
  std::string scratch = std::string(temp && *temp ? temp : "/tmp") + "/dted-cells-XXXXXX";
  if (!::mkdtemp(&scratch[0])) {
    *error = "cannot make " + scratch + ": " + std::strerror(errno);
    return false;
  }
  const auto drop_scratch = [&scratch]() {
    std::string unused;
    testutil::remove_tree(scratch, &unused);
  };
  std::vector<std::string> made;
  const auto failed = [&made, &drop_scratch]() {
    for (const std::string& path : made) ::unlink(path.c_str());
    drop_scratch();
    return false;
  };
  const int ny = points_per_profile(disc.level);
  for (const Cell& cell : disc.cells) {
    const int nx = profiles(disc.level, cell.lat);
    std::string data(static_cast<size_t>(nx) * ny * 2, '\0');
    for (int t = 0; t < ny; ++t)
      for (int i = 0; i < nx; ++i) {
        const int j = ny - 1 - t;  // point from the south
        const double lat = cell.lat + static_cast<double>(j) / (ny - 1);
        const double lon = cell.lon + static_cast<double>(i) / (nx - 1);
        long v = std::lround(elevation(lat, lon));
        if (std::find(cell.voids.begin(), cell.voids.end(), std::make_pair(i, j)) !=
            cell.voids.end())
          v = -32767;
        const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
        const size_t at = 2 * (static_cast<size_t>(t) * nx + i);
        data[at] = static_cast<char>(u & 0xFF);
        data[at + 1] = static_cast<char>(u >> 8);
      }
    const std::string source = scratch + "/posts";
    const std::string made_by_gdal = scratch + "/cell.dt" + std::to_string(disc.level);
    const std::string path = dir + "/" + cell_path(disc, cell);
    if (!testutil::put_file(source + ".bil", data, error) ||
        !testutil::put_file(source + ".hdr",
                            "BYTEORDER I\nLAYOUT BIL\nNROWS " + std::to_string(ny) + "\nNCOLS " +
                                std::to_string(nx) + "\nNBANDS 1\nNBITS 16\nPIXELTYPE SIGNEDINT\n" +
                                "ULXMAP " + number(cell.lon) + "\nULYMAP " + number(cell.lat + 1) +
                                "\nXDIM " + number(1.0 / (nx - 1)) + "\nYDIM " +
                                number(1.0 / (ny - 1)) + "\n",
                            error))
      return failed();
    // One command alone, so that its standard error (GDAL's own words, or
    // the shell's when gdal_translate is missing) reaches the message.
    std::string said;
    if (testutil::run_command("gdal_translate -q -of DTED -a_srs EPSG:4326 " +
                                  testutil::shell_quote(source + ".bil") + " " +
                                  testutil::shell_quote(made_by_gdal),
                              &said, true) != 0) {
      while (!said.empty() && said.back() == '\n') said.pop_back();
      std::string line;  // its lines on one
      for (char c : said) line += c == '\n' ? std::string("; ") : std::string(1, c);
      *error = "gdal_translate could not make " + path + ": " + line;
      return failed();
    }
    std::string bytes = testutil::read_file(made_by_gdal);
    if (bytes.size() < 3428) {
      *error = "gdal_translate wrote no cell " + path;
      return failed();
    }
    if (!disc.gdal_header) std::replace(bytes.begin(), bytes.begin() + 3428, '\0', ' ');
    const std::string cell_dir =
        on_disc(disc, "dted", false) + "/" + on_disc(disc, lon_dir(cell.lon), false);
    if (!testutil::make_folders(dir + "/" + cell_dir, error)) return failed();
    made.push_back(path);
    if (!testutil::put_file(path, bytes, error)) return failed();
  }
  drop_scratch();
  return true;
}

std::string shared_disc(const std::string& tag, const Disc& disc, std::string* error) {
  // What makes two discs differ: the description, and the build of the
  // program (a rebuilt writer may write other posts).
  std::string key = onc_dir_text(disc) + disc.readme + std::to_string(disc.upper_case) +
                    std::to_string(disc.gdal_header);
  for (const Cell& c : disc.cells)
    for (const auto& v : c.voids)
      key += std::to_string(v.first) + "," + std::to_string(v.second) + ";";
  struct stat self;
  if (::stat("/proc/self/exe", &self) == 0) key += std::to_string(self.st_mtime);
  const char* base = std::getenv("OSTRAND_TEST_TMP");
  const std::string root = (base && *base) ? base : "/tmp";
  ::mkdir(root.c_str(), 0777);
  const std::string path =
      root + "/dted-disc-" + tag + "-" + std::to_string(std::hash<std::string>()(key));
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return path;
  const std::string aside = testutil::make_temp_dir("dted-disc-aside");
  if (!write_disc(aside, disc, error)) return std::string();
  // Another process may have put its copy in place first: then this one goes.
  if (::rename(aside.c_str(), path.c_str()) != 0)
    testutil::run_command("rm -rf " + testutil::shell_quote(aside), nullptr);
  if (::stat(path.c_str(), &st) != 0) {
    *error = "cannot put the disc in place at " + path;
    return std::string();
  }
  // Copies of this disc from earlier builds are not used again.
  const std::string mine = path.substr(root.size() + 1);
  testutil::run_command("find " + testutil::shell_quote(root) + " -maxdepth 1 -name " +
                            testutil::shell_quote("dted-disc-" + tag + "-*") + " ! -name " +
                            testutil::shell_quote(mine) + " -exec rm -rf {} +",
                        nullptr);
  return path;
}

}  // namespace dtedw
