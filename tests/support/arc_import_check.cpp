#include "support/arc_import_check.h"

#include <cstdio>
#include <sstream>

#include "support/testutil.h"

namespace arcimp {

bool read_pnm(const std::string& path, Pnm* out) {
  std::vector<uint8_t> bytes = testutil::read_bytes(path);
  size_t pos = 0;
  auto token = [&]() {
    std::string t;
    while (pos < bytes.size()) {
      char c = static_cast<char>(bytes[pos]);
      if (c == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
        if (!t.empty()) break;
        ++pos;
      } else {
        t += c;
        ++pos;
      }
    }
    return t;
  };
  std::string magic = token();
  if (magic != "P5" && magic != "P6") return false;
  out->channels = magic == "P6" ? 3 : 1;
  out->width = std::atoi(token().c_str());
  out->height = std::atoi(token().c_str());
  if (std::atoi(token().c_str()) != 255) return false;
  ++pos;  // the single blank after the maximum
  size_t need = static_cast<size_t>(out->width) * out->height * out->channels;
  if (bytes.size() < pos + need) return false;
  out->data.assign(bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(pos + need));
  return true;
}

int run_ostrandc(const std::string& cwd, const std::string& args, std::string* out) {
  std::string cmd = "cd " + testutil::shell_quote(cwd) + " && " +
                    testutil::shell_quote(testutil::built_program("ostrandc")) + " " + args;
  return testutil::run_command(cmd, out, true);
}

std::string num(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

bool write_gdal_disc(const std::string& dir, int cols, int rows, double lso, double pso,
                     std::string* error) {
  if (!testutil::have_tool("gdal_translate")) {
    *error = "gdal_translate not installed";
    return false;
  }
  std::ostringstream py;
  py << "from osgeo import gdal\n"
     << "import numpy as np\n"
     << "W,H=" << cols << "," << rows << "\n"
     << "ds=gdal.GetDriverByName('GTiff').Create('" << dir << "/src.tif',W,H,3,gdal.GDT_Byte)\n"
     << "ds.SetGeoTransform([" << num(lso) << ",360.0/" << num(kGdalArv) << ",0," << num(pso)
     << ",0,-360.0/" << num(kGdalBrv) << "])\n"
     << "ds.SetProjection('EPSG:4326')\n"
     << "y,x=np.mgrid[0:H,0:W]\n"
     << "for b in range(3):\n"
     << "    ds.GetRasterBand(b+1).WriteArray(((x*(b+1)*7+y*(3-b)*5+b*31)%255+1).astype(np.uint8))\n"
     << "ds=None\n";
  testutil::write_file(dir + "/mk.py", py.str());
  std::string out;
  std::string cmd = "/usr/bin/python3 " + testutil::shell_quote(dir + "/mk.py") + " && cd " +
                    testutil::shell_quote(dir) +
                    " && gdal_translate -q -of ADRG src.tif ABCDEF01.GEN && rm -f ABCDEF01.GEN.aux.xml";
  if (testutil::run_command(cmd, &out, true) != 0) {
    *error = "GDAL could not write the disc: " + out;
    return false;
  }
  return true;
}

}  // namespace arcimp
