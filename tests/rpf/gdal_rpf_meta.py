#!/usr/bin/python3
"""Reports the metadata GDAL reads from RPF frame files and tables of
contents, for the RPF listing tests.

usage: gdal_rpf_meta.py PATH...

For a frame file prints "md KEY VALUE" per NITF_ metadata item of every domain
GDAL offers for it but the image structure and the subdatasets (VALUE as
GDAL gives it, may be empty), and "ct R G B" per colour table entry. For an
A.TOC prints per subdataset "sub ULX ULY LRX LRY WIDTH HEIGHT" (outer
corners from the geotransform and the size in pixels).
"""
import sys
from osgeo import gdal
gdal.UseExceptions()
for name in sys.argv[1:]:
    ds = gdal.Open(name)
    if name.upper().endswith('A.TOC'):
        subs = ds.GetMetadata('SUBDATASETS')
        k = 1
        while ('SUBDATASET_%d_NAME' % k) in subs:
            s = gdal.Open(subs['SUBDATASET_%d_NAME' % k])
            gt = s.GetGeoTransform()
            w, h = s.RasterXSize, s.RasterYSize
            print('sub', repr(gt[0]), repr(gt[3]), repr(gt[0] + w * gt[1]), repr(gt[3] + h * gt[5]), w, h)
            k += 1
        continue
    for domain in [''] + [d for d in (ds.GetMetadataDomainList() or []) if d not in ('', 'IMAGE_STRUCTURE', 'SUBDATASETS', 'DERIVED_SUBDATASETS')]:
        md = ds.GetMetadata(domain)
        if isinstance(md, dict):
            for key in sorted(md):
                if key.startswith('NITF_') and isinstance(md[key], str):
                    print('md', key, md[key].replace('\n', ' '))
    ct = ds.GetRasterBand(1).GetColorTable()
    if ct is not None:
        for k in range(ct.GetCount()):
            e = ct.GetColorEntry(k)
            print('ct', e[0], e[1], e[2])
