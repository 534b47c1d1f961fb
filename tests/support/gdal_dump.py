#!/usr/bin/python3
"""Dumps rasters as GDAL reads them, for the C++ test helpers.

usage: gdal_dump.py OUT PATH...

Writes every PATH, in order, to the file OUT:
  one text line per raster:
    "raster WIDTH HEIGHT BANDS GT0 GT1 GT2 GT3 GT4 GT5\n"   (geotransform)
    "raster WIDTH HEIGHT BANDS none\n"                      (no geotransform)
    "error MESSAGE\n"                                       (GDAL cannot open it)
  followed, for a raster, by its samples as little-endian float64, band after
  band, each band row after row from the top (GDAL's row 0), WIDTH x HEIGHT
  values a band.
Exit status 0 when OUT was written (also with "error" entries), 2 on usage.
"""
import struct
import sys

from osgeo import gdal

gdal.UseExceptions()


def dump(path, out):
    try:
        ds = gdal.Open(path)
    except Exception as e:  # GDAL's own message, kept on one line
        out.write(('error %s\n' % str(e).replace('\n', ' ')).encode())
        return
    gt = ds.GetGeoTransform(can_return_null=True)
    head = 'raster %d %d %d ' % (ds.RasterXSize, ds.RasterYSize, ds.RasterCount)
    head += ' '.join(repr(v) for v in gt) if gt else 'none'
    out.write((head + '\n').encode())
    for b in range(1, ds.RasterCount + 1):
        out.write(ds.GetRasterBand(b).ReadRaster(buf_type=gdal.GDT_Float64))


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    if struct.pack('=d', 1.0) != struct.pack('<d', 1.0):
        sys.stderr.write('gdal_dump.py: big-endian hosts are not supported\n')
        return 2
    with open(sys.argv[1], 'wb') as out:
        for path in sys.argv[2:]:
            dump(path, out)
    return 0


if __name__ == '__main__':
    sys.exit(main())
