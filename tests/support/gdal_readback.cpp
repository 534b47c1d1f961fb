#include "gdal_readback.h"

#include <sstream>

#include "testutil.h"

namespace gdal_readback {

namespace {

// Prints one "key values..." line per item; pixels as "band <n> v v v ...".
const char* const kRasterScript = R"PY(
import struct, sys
from osgeo import gdal
gdal.UseExceptions()
try:
    ds = gdal.Open(sys.argv[1])
except Exception as e:
    print('error', str(e).replace('\n', ' '))
    sys.exit(0)
print('driver', ds.GetDriver().ShortName)
print('size', ds.RasterXSize, ds.RasterYSize, ds.RasterCount)
b = ds.GetRasterBand(1)
print('type', gdal.GetDataTypeName(b.DataType))
gt = ds.GetGeoTransform(can_return_null=True)
if gt:
    print('geotransform', *[repr(v) for v in gt])
nd = b.GetNoDataValue()
if nd is not None:
    print('nodata', repr(nd))
srs = ds.GetSpatialRef()
if srs is not None:
    print('geographic', 1 if srs.IsGeographic() else 0)
    print('crs', srs.GetName())
ct = b.GetColorTable()
if ct is not None:
    vals = []
    for i in range(ct.GetCount()):
        e = ct.GetColorEntry(i)
        vals += [e[0], e[1], e[2]]
    print('colours', *vals)
n = ds.RasterXSize * ds.RasterYSize
for i in range(ds.RasterCount):
    raw = ds.GetRasterBand(i + 1).ReadRaster(buf_type=gdal.GDT_Float64)
    print('band', *[repr(v) for v in struct.unpack('<%dd' % n, raw)])
)PY";

const char* const kVectorScript = R"PY(
import sys
from osgeo import ogr, gdal
gdal.UseExceptions()
gdal.SetConfigOption('CPL_LOG', '/dev/null')
try:
    ds = ogr.Open(sys.argv[1])
except Exception as e:
    print('error', str(e).replace('\n', ' '))
    sys.exit(0)
print('ok')
for layer in ds:
    for f in layer:
        g = f.GetGeometryRef()
        ring = g.GetGeometryRef(0) if g.GetGeometryCount() > 0 else g
        pts = []
        for k in range(ring.GetPointCount()):
            pts += [repr(v) for v in ring.GetPoint(k)]
        print('feature', *pts)
)PY";

int run_python(const char* script, const std::string& path, std::string* out) {
    const std::string dir = testutil::make_temp_dir("gdal_readback");
    const std::string file = dir + "/read.py";
    testutil::write_file(file, script);
    return testutil::run_command("/usr/bin/python3 " + testutil::shell_quote(file) + " " +
                                     testutil::shell_quote(path) + " 2>/dev/null",
                                 out);
}

}  // namespace

Raster read(const std::string& path) {
    Raster result;
    std::string out;
    if (run_python(kRasterScript, path, &out) != 0) {
        result.error = "python3-gdal did not run";
        return result;
    }
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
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
            std::getline(words >> std::ws, result.crs);
        } else if (key == "colours") {
            std::array<int, 3> c;
            while (words >> c[0] >> c[1] >> c[2]) result.colours.push_back(c);
        } else if (key == "band") {
            std::vector<double> values;
            double v;
            while (words >> v) values.push_back(v);
            result.pixels.push_back(std::move(values));
        }
    }
    result.ok = !result.driver.empty();
    return result;
}

std::vector<Feature> read_features(const std::string& path, bool* ok) {
    std::vector<Feature> features;
    std::string out;
    *ok = run_python(kVectorScript, path, &out) == 0 && out.rfind("ok", 0) == 0;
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
