/*
 * Runs the script's "read" and "features" subcommands and parses their line output, in which each
 * line starts with a keyword followed by space-separated values. read() fills a Raster field by
 * field and skips unknown keywords. read_features() keeps only the "feature" lines, each as a list
 * of point triples.
 */
#include "gdal_readback.h"

#include <sstream>

#include "support/gdal_oracle.h"

namespace gdal_readback {

Raster read(const std::string& path) {
  Raster result;
  std::string out;
  // A nonzero exit is reported as a failure to run, and the script's output is discarded.
  if (gdal_oracle::run({"read", path}, &out) != 0) {
    result.error = "python3-gdal did not run";
    return result;
  }
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    // An error line ends parsing with ok still false; result.error keeps the rest of the line,
    // including its leading blank.
    if (key == "error") {
      std::getline(words, result.error);
      return result;
    } else if (key == "driver") {
      words >> result.driver;
    } else if (key == "size") {
      words >> result.width >> result.height >> result.bands;
    } else if (key == "type") {
      words >> result.type;
    } else if (key == "geotransform") {
      for (double& v : result.geotransform) words >> v;
      result.has_geotransform = true;
    } else if (key == "nodata") {
      words >> result.nodata;
      result.has_nodata = true;
    } else if (key == "geographic") {
      int g = 0;
      words >> g;
      result.crs_geographic = g != 0;
    } else if (key == "crs") {
      // The CRS name may contain spaces, so the rest of the line is taken after leading blanks are
      // skipped.
      std::getline(words >> std::ws, result.crs);
    } else if (key == "colours") {
      std::array<int, 3> c;
      while (words >> c[0] >> c[1] >> c[2]) result.colours.push_back(c);
    } else if (key == "band") {
      std::vector<double> values;
      double v;
      while (words >> v) values.push_back(v);
      // Each "band" line is appended in order, so pixels[i] holds the i-th band line the script
      // printed.
      result.pixels.push_back(std::move(values));
    }
  }
  // Success means a driver line was seen; the other keys may be absent and keep their defaults.
  result.ok = !result.driver.empty();
  return result;
}

std::vector<Feature> read_features(const std::string& path, bool* ok) {
  std::vector<Feature> features;
  std::string out;
  *ok = gdal_oracle::run({"features", path}, &out) == 0 && out.rfind("ok", 0) == 0;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key != "feature") continue;
    Feature feature;
    std::array<double, 3> p;
    while (words >> p[0] >> p[1] >> p[2]) feature.points.push_back(p);
    features.push_back(std::move(feature));
  }
  return features;
}

}  // namespace gdal_readback
