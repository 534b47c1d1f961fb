#!/usr/bin/python3
"""What GDAL and OGR read from files, for the C++ tests (tests/support/
gdal_oracle.h runs it). Every question is a subcommand with its arguments;
no test writes Python of its own.

usage: gdal_oracle.py SUBCOMMAND ARGS...

  probe
      Exit status 0 when python3-gdal (and numpy) can be imported.

  dump OUT PATH...
      Writes every PATH, in order, to the file OUT: one text line per raster,
        "raster WIDTH HEIGHT BANDS GT0 GT1 GT2 GT3 GT4 GT5\\n"  (geotransform)
        "raster WIDTH HEIGHT BANDS none\\n"                     (none)
        "error MESSAGE\\n"                                      (cannot open)
      followed, for a raster, by its samples as little-endian float64, band
      after band, each band row after row from the top (GDAL's row 0).

  info PATH     (one raster's description, "key values..." lines)
  read PATH     (the same, then "band v v v..." per band, rows from the top)
      "error MESSAGE" alone when GDAL cannot open PATH; else
      "driver NAME", "size W H BANDS", "block X Y" (band 1), "type T",
      "interp NAME" (band 1), "geotransform G0..G5" (when there is one),
      "nodata V" (band 1, when set), "geographic 0|1" and "crs NAME" (when
      there is a coordinate system), "epsg CODE|none", "proj4 TEXT|none",
      "metadata KEY VALUE" per item of the default domain, "colours R G B
      R G B..." (band 1's colour table, when there is one).

  rgb PATH...
      Per PATH i (from 0) lines "<i> key values...": "error MESSAGE", or
      "driver NAME", "size W H", "gt G0..G5" (when there is one), "crs
      geographic|projected|local" (when there is one) and "rgb HEX": every
      pixel as red, green, blue bytes, rows from the top (3 bands as they
      are, a colour table expanded, a grey band repeated).

  features PATH
      "error MESSAGE", or "ok" then per feature of every layer "feature X Y
      Z X Y Z...": the points of its geometry's first part (or of the
      geometry itself when it has no parts).

  vertices PATH
      "error MESSAGE", or "ok" then "X Y Z" per point of every geometry of
      every layer, parts walked in order.

  layer PATH FIELD...
      OGR's view of the first layer: "features COUNT"; of its first feature
      "parts [(NAME, COUNT), ...]" (each part's geometry name and count of
      sub-geometries), "part I WKT" per part (ISO WKT); "extent (MINX, MAXX,
      MINY, MAXY)"; "FIELD VALUE" (Python repr) per FIELD of the feature.

  same PATH PATH
      Exit status 0 when GDAL reads both rasters with the same size, band
      count and pixels (each band's samples as stored), else 1.

  create DRIVER PATH COLS ROWS BANDS PATTERN G0 G1 G2 G3 G4 G5
      Writes a Byte raster with DRIVER (e.g. GTiff, ADRG), WGS 84
      geographic with geotransform G0..G5. Band b (from 1) at column x, row
      y (from the top) holds, by PATTERN:
        zero       0
        steps      40 b
        diagonal   ((x + 2 y) b) mod 251 + 1
        weave      (7 x b + 5 y (4 - b) + 31 (b - 1)) mod 255 + 1

  rpf-meta PATH...
      For a frame file "md KEY VALUE" per NITF_ metadata item of every
      domain GDAL offers but the image structure and the subdatasets (VALUE
      may be empty) and "ct R G B" per colour table entry. For an A.TOC per
      subdataset "sub ULX ULY LRX LRY WIDTH HEIGHT" (outer corners from the
      geotransform, size in pixels).

  rpf-info OUT PATH...
      For each PATH i (from 0) lines "<id> key values...": "size W H BANDS",
      "gt" and the six geotransform numbers, "nodata V", "ct COUNT" and r g b
      a per colour table entry, "src FILE XOFF YOFF" per source frame of a
      table-of-contents mosaic, or "error MESSAGE"; band 1's bytes go to
      OUT/<id>.raw. An A.TOC also reports each of its subdatasets k under
      the id "<i>.<k>", with a "name" line.

Exit status 0 when the question was answered (also with "error" lines), 2
on usage, else GDAL's failure.
"""
import re
import struct
import sys

from osgeo import gdal, ogr, osr

gdal.UseExceptions()


def one_line(e):
    return str(e).replace('\n', ' ')


def open_raster(path, report):
    """The dataset, or None after report('error', message)."""
    try:
        return gdal.Open(path)
    except Exception as e:  # GDAL's own message, kept on one line
        report('error ' + one_line(e))
        return None


def cmd_probe(args):
    import numpy  # noqa: F401  (rgb and create use it)
    return 0


def cmd_dump(args):
    if len(args) < 2:
        return usage()
    if struct.pack('=d', 1.0) != struct.pack('<d', 1.0):
        sys.stderr.write('gdal_oracle.py: big-endian hosts are not supported\n')
        return 2
    with open(args[0], 'wb') as out:
        for path in args[1:]:
            ds = open_raster(path, lambda t: out.write((t + '\n').encode()))
            if ds is None:
                continue
            gt = ds.GetGeoTransform(can_return_null=True)
            head = 'raster %d %d %d ' % (ds.RasterXSize, ds.RasterYSize, ds.RasterCount)
            head += ' '.join(repr(v) for v in gt) if gt else 'none'
            out.write((head + '\n').encode())
            for b in range(1, ds.RasterCount + 1):
                out.write(ds.GetRasterBand(b).ReadRaster(buf_type=gdal.GDT_Float64))
    return 0


def describe(path, pixels):
    ds = open_raster(path, print)
    if ds is None:
        return 0
    print('driver', ds.GetDriver().ShortName)
    print('size', ds.RasterXSize, ds.RasterYSize, ds.RasterCount)
    if ds.RasterCount > 0:
        b = ds.GetRasterBand(1)
        print('block', *b.GetBlockSize())
        print('type', gdal.GetDataTypeName(b.DataType))
        print('interp', gdal.GetColorInterpretationName(b.GetColorInterpretation()))
    gt = ds.GetGeoTransform(can_return_null=True)
    if gt:
        print('geotransform', *[repr(v) for v in gt])
    if ds.RasterCount > 0:
        nd = ds.GetRasterBand(1).GetNoDataValue()
        if nd is not None:
            print('nodata', repr(nd))
    srs = ds.GetSpatialRef()
    if srs is None:
        print('epsg none')
        print('proj4 none')
    else:
        print('geographic', 1 if srs.IsGeographic() else 0)
        print('crs', srs.GetName())
        srs.AutoIdentifyEPSG()
        print('epsg', srs.GetAuthorityCode(None) or 'none')
        print('proj4', srs.ExportToProj4())
    for key, value in sorted((ds.GetMetadata() or {}).items()):
        print('metadata', key, str(value).replace('\n', ' '))
    if ds.RasterCount == 0:
        return 0
    ct = ds.GetRasterBand(1).GetColorTable()
    if ct is not None:
        vals = []
        for i in range(ct.GetCount()):
            vals += list(ct.GetColorEntry(i)[:3])
        print('colours', *vals)
    if pixels:
        n = ds.RasterXSize * ds.RasterYSize
        for i in range(ds.RasterCount):
            raw = ds.GetRasterBand(i + 1).ReadRaster(buf_type=gdal.GDT_Float64)
            print('band', *[repr(v) for v in struct.unpack('<%dd' % n, raw)])
    return 0


def cmd_info(args):
    return describe(args[0], False) if len(args) == 1 else usage()


def cmd_read(args):
    return describe(args[0], True) if len(args) == 1 else usage()


def cmd_rgb(args):
    import numpy as np
    for i, p in enumerate(args):
        ds = open_raster(p, lambda t: print(i, t))
        if ds is None:
            continue
        print(i, 'driver', ds.GetDriver().ShortName)
        print(i, 'size', ds.RasterXSize, ds.RasterYSize)
        gt = ds.GetGeoTransform(can_return_null=True)
        if gt:
            print(i, 'gt', *[repr(v) for v in gt])
        srs = ds.GetSpatialRef()
        if srs is not None:
            print(i, 'crs', 'geographic' if srs.IsGeographic() else
                  'projected' if srs.IsProjected() else 'local')
        b = ds.GetRasterBand(1)
        a = b.ReadAsArray()
        ct = b.GetColorTable()
        if ds.RasterCount >= 3:
            rgb = np.stack([ds.GetRasterBand(k).ReadAsArray() for k in (1, 2, 3)], axis=2)
        elif ct is not None:
            lut = np.zeros((256, 3), dtype=np.int64)
            for k in range(min(256, ct.GetCount())):
                lut[k] = ct.GetColorEntry(k)[:3]
            rgb = lut[a]
        else:
            rgb = np.stack([a, a, a], axis=2)
        print(i, 'rgb', rgb.astype(np.uint8).tobytes().hex())
    return 0


def open_vector(path):
    gdal.SetConfigOption('CPL_LOG', '/dev/null')
    try:
        return ogr.Open(path)
    except Exception as e:
        print('error', one_line(e))
        return None


def cmd_features(args):
    if len(args) != 1:
        return usage()
    ds = open_vector(args[0])
    if ds is None:
        return 0
    print('ok')
    for layer in ds:
        for f in layer:
            g = f.GetGeometryRef()
            ring = g.GetGeometryRef(0) if g.GetGeometryCount() > 0 else g
            pts = []
            for k in range(ring.GetPointCount()):
                pts += [repr(v) for v in ring.GetPoint(k)]
            print('feature', *pts)
    return 0


def cmd_vertices(args):
    if len(args) != 1:
        return usage()
    ds = open_vector(args[0])
    if ds is None:
        return 0

    def walk(g):
        if g.GetGeometryCount() > 0:
            for k in range(g.GetGeometryCount()):
                walk(g.GetGeometryRef(k))
        else:
            for k in range(g.GetPointCount()):
                print(*[repr(v) for v in g.GetPoint(k)])

    print('ok')
    for layer in ds:
        for f in layer:
            walk(f.GetGeometryRef())
    return 0


def cmd_layer(args):
    if len(args) < 1:
        return usage()
    ds = ogr.Open(args[0])
    lyr = ds.GetLayer(0)
    print('features', lyr.GetFeatureCount())
    f = lyr.GetNextFeature()
    g = f.GetGeometryRef()
    parts = [g.GetGeometryRef(i) for i in range(g.GetGeometryCount())]
    print('parts', [(p.GetGeometryName(), p.GetGeometryCount()) for p in parts])
    for i, p in enumerate(parts):
        print('part', i, p.ExportToIsoWkt())
    print('extent', lyr.GetExtent())
    for k in args[1:]:
        print(k, repr(f.GetField(k)))
    return 0


def cmd_same(args):
    if len(args) != 2:
        return usage()
    a, b = gdal.Open(args[0]), gdal.Open(args[1])
    shape = lambda ds: (ds.RasterXSize, ds.RasterYSize, ds.RasterCount)
    return 0 if shape(a) == shape(b) and a.ReadRaster() == b.ReadRaster() else 1


PATTERNS = {
    'zero': lambda x, y, b: 0 * x,
    'steps': lambda x, y, b: 0 * x + 40 * b,
    'diagonal': lambda x, y, b: ((x + 2 * y) * b) % 251 + 1,
    'weave': lambda x, y, b: (7 * x * b + 5 * y * (4 - b) + 31 * (b - 1)) % 255 + 1,
}


def cmd_create(args):
    import numpy as np
    if len(args) != 12 or args[5] not in PATTERNS:
        return usage()
    driver, path = args[0], args[1]
    cols, rows, bands = int(args[2]), int(args[3]), int(args[4])
    pattern = PATTERNS[args[5]]
    src = gdal.GetDriverByName('MEM').Create('', cols, rows, bands, gdal.GDT_Byte)
    src.SetGeoTransform([float(v) for v in args[6:12]])
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    src.SetProjection(srs.ExportToWkt())
    y, x = np.mgrid[0:rows, 0:cols]
    for b in range(1, bands + 1):
        src.GetRasterBand(b).WriteArray(pattern(x, y, b).astype(np.uint8))
    gdal.GetDriverByName(driver).CreateCopy(path, src)
    return 0


def cmd_rpf_meta(args):
    for name in args:
        ds = gdal.Open(name)
        if name.upper().endswith('A.TOC'):
            subs = ds.GetMetadata('SUBDATASETS')
            k = 1
            while ('SUBDATASET_%d_NAME' % k) in subs:
                s = gdal.Open(subs['SUBDATASET_%d_NAME' % k])
                gt = s.GetGeoTransform()
                w, h = s.RasterXSize, s.RasterYSize
                print('sub', repr(gt[0]), repr(gt[3]), repr(gt[0] + w * gt[1]),
                      repr(gt[3] + h * gt[5]), w, h)
                k += 1
            continue
        skip = ('', 'IMAGE_STRUCTURE', 'SUBDATASETS', 'DERIVED_SUBDATASETS')
        domains = [''] + [d for d in (ds.GetMetadataDomainList() or []) if d not in skip]
        for domain in domains:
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
    return 0


def cmd_rpf_info(args):
    if len(args) < 1:
        return usage()
    out = args[0]

    def dump(i, name):
        ds = open_raster(name, lambda t: print(i, t))
        if ds is None:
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
            for m in re.finditer(r'<SourceFilename[^>]*>([^<]*)</SourceFilename>.*?'
                                 r'<DstRect xOff="([-0-9.]+)" yOff="([-0-9.]+)"', xml[0], re.S):
                print(i, 'src', m.group(1), m.group(2), m.group(3))
        open('%s/%s.raw' % (out, i), 'wb').write(b.ReadRaster())
        return ds

    for i, name in enumerate(args[1:]):
        ds = dump(str(i), name)
        if ds is not None and name.endswith('A.TOC'):
            subs = ds.GetMetadata('SUBDATASETS')
            k = 1
            while ('SUBDATASET_%d_NAME' % k) in subs:
                sub = subs['SUBDATASET_%d_NAME' % k]
                print('%d.%d' % (i, k), 'name', sub)
                dump('%d.%d' % (i, k), sub)
                k += 1
    return 0


COMMANDS = {
    'probe': cmd_probe,
    'dump': cmd_dump,
    'info': cmd_info,
    'read': cmd_read,
    'rgb': cmd_rgb,
    'features': cmd_features,
    'vertices': cmd_vertices,
    'layer': cmd_layer,
    'same': cmd_same,
    'create': cmd_create,
    'rpf-meta': cmd_rpf_meta,
    'rpf-info': cmd_rpf_info,
}


def usage():
    sys.stderr.write(__doc__)
    return 2


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in COMMANDS:
        return usage()
    return COMMANDS[sys.argv[1]](sys.argv[2:])


if __name__ == '__main__':
    sys.exit(main())
