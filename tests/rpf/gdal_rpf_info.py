#!/usr/bin/python3
"""Reports what GDAL reads from RPF frame files and tables of contents, for
the RPF reader tests.

usage: gdal_rpf_info.py OUT PATH...

For each PATH i (from 0) prints lines "<id> key values...": "size W H
BANDS", "gt" and the six geotransform numbers, "nodata V", "ct COUNT" and
r g b a per colour table entry, "src FILE XOFF YOFF" per source frame of a
table-of-contents mosaic, or "error MESSAGE"; band 1's bytes go to
OUT/<id>.raw. An A.TOC also reports each of its subdatasets k under the id
"<i>.<k>", with a "name" line.
"""
import sys, re
from osgeo import gdal
gdal.UseExceptions()
out = sys.argv[1]
def dump(i, name):
    try:
        ds = gdal.Open(name)
    except Exception as e:
        print(i, 'error', str(e).replace('\n', ' '))
        return None
    print(i, 'size', ds.RasterXSize, ds.RasterYSize, ds.RasterCount)
    gt = ds.GetGeoTransform(can_return_null=True)
    if gt:
        print(i, 'gt', *[repr(v) for v in gt])
    if ds.RasterCount == 0:
        return ds
    b = ds.GetRasterBand(1)
    nd = b.GetNoDataValue()
    if nd is not None:
        print(i, 'nodata', int(nd))
    ct = b.GetColorTable()
    if ct is not None:
        vals = []
        for k in range(ct.GetCount()):
            vals += list(ct.GetColorEntry(k))
        print(i, 'ct', ct.GetCount(), *vals)
    xml = ds.GetMetadata('xml:VRT')
    if xml:
        for m in re.finditer(r'<SourceFilename[^>]*>([^<]*)</SourceFilename>.*?<DstRect xOff="([-0-9.]+)" yOff="([-0-9.]+)"', xml[0], re.S):
            print(i, 'src', m.group(1), m.group(2), m.group(3))
    open('%s/%s.raw' % (out, i), 'wb').write(b.ReadRaster())
    return ds
for i, name in enumerate(sys.argv[2:]):
    ds = dump(str(i), name)
    if ds is not None and name.endswith('A.TOC'):
        subs = ds.GetMetadata('SUBDATASETS')
        k = 1
        while ('SUBDATASET_%d_NAME' % k) in subs:
            sub = subs['SUBDATASET_%d_NAME' % k]
            print('%d.%d' % (i, k), 'name', sub)
            dump('%d.%d' % (i, k), sub)
            k += 1
