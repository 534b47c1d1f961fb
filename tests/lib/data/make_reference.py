#!/usr/bin/env python3
"""Makes the coordinate reference tables under tests/lib/data with PROJ's
cs2cs and GeographicLib's GeoConvert. Run once; the tables are committed so
that the tests need neither tool.

    python3 tests/lib/data/make_reference.py

Tables (CSV, '#' lines are comments):
  utm_forward.csv   zone,lat,lon,northing,easting  (tmerc about the library's
                    central meridian, (6z-183) * 3.14159/pi degrees)
  utm_inverse.csv   zone,south,northing,easting,lat,lon  (standard UTM)
  ups.csv           south,lat,lon,northing,easting,shifted_northing,shifted_easting
                    (shifted_*: forward at the latitude lat + (pi-3.14159)/2 rad)
  mgrs.csv          lat,lon,zone,south,northing,easting,mgrs  (grid numbers
                    rounded to the metre, text of those numbers)
  mgrs_sw.csv       mgrs,lat,lon  (south-west corner of the MGRS square)
  polar_aeqd.csv    pole,lat,lon,x,y  (azimuthal equidistant on a sphere of
                    radius S/(2 pi) with S = 40075016.68)
  noise_table.csv   i,value  (normal quantile of bin midpoints, 4 decimals)
"""
import math
import os
import subprocess
from statistics import NormalDist

HERE = os.path.dirname(os.path.abspath(__file__))
PI_3_14159 = 3.14159


def run(cmd, lines):
    out = subprocess.run(cmd, input="\n".join(lines) + "\n", capture_output=True, text=True,
                         check=True).stdout
    return [l.split() for l in out.strip().split("\n")]


def cs2cs(src, dst, pairs):
    return run(["cs2cs", "-f", "%.10f"] + src.split() + ["+to"] + dst.split(),
               ["%.12f %.12f" % p for p in pairs])


def write(name, header, rows):
    with open(os.path.join(HERE, name), "w") as f:
        f.write("# " + header + "\n")
        for r in rows:
            f.write(",".join(str(v) for v in r) + "\n")


def round_half_away(x):
    return math.floor(x + 0.5) if x >= 0 else -math.floor(-x + 0.5)


def utm_forward():
    rows = []
    for zone in (1, 31, 60):
        cm = (6 * zone - 183) * PI_3_14159 / math.pi
        std_cm = 6 * zone - 183
        pts = [(std_cm + d, lat) for lat in range(-79, 84, 2) for d in (-2.9, -1.3, 0.4, 2.9)]
        for south in (0, 1):
            sel = [p for p in pts if (p[1] < 0) == bool(south)]
            dst = "+proj=tmerc +lon_0=%.12f +k=0.9996 +x_0=500000 +ellps=WGS84" % cm
            if south:
                dst += " +y_0=10000000"
            out = cs2cs("+proj=longlat +ellps=WGS84", dst, sel)
            for (lon, lat), o in zip(sel, out):
                rows.append((zone, lat, lon, o[1], o[0]))
    write("utm_forward.csv", "zone,lat,lon,northing,easting", rows)


def utm_inverse():
    rows = []
    for zone in (1, 31, 60):
        std_cm = 6 * zone - 183
        for south in (0, 1):
            lats = [l + 0.25 for l in range(-79, 84, 3) if (l < 0) == bool(south)]
            pts = [(std_cm + d, lat) for lat in lats for d in (-2.9, -1.1, 0.6, 2.9)]
            utm = "+proj=utm +zone=%d +ellps=WGS84" % zone + (" +south" if south else "")
            fwd = cs2cs("+proj=longlat +ellps=WGS84", utm, pts)
            grid = [(round(float(o[0]), 3), round(float(o[1]), 3)) for o in fwd]
            inv = cs2cs(utm, "+proj=longlat +ellps=WGS84", grid)
            for (e, n), o in zip(grid, inv):
                rows.append((zone, south, "%.3f" % n, "%.3f" % e, o[1], o[0]))
    write("utm_inverse.csv", "zone,south,northing,easting,lat,lon", rows)


def ups():
    rows = []
    shift = (math.pi - PI_3_14159) / 2 * 180 / math.pi
    for south in (0, 1):
        lats = [84.5, 86, 88, 89.5, 89.99] if not south else [-80.5, -83, -86, -89.5, -89.99]
        pts = [(lon, lat) for lat in lats for lon in (-170, -95, -30, 0, 45, 90, 135, 180)]
        proj = "+proj=ups +ellps=WGS84" + (" +south" if south else "")
        fwd = cs2cs("+proj=longlat +ellps=WGS84", proj, pts)
        # The library's forward takes pi as 3.14159 in tan(pi/4 - phi/2): the
        # same as the exact forward at a latitude shifted by (pi-3.14159)/2.
        sign = -1 if south else 1
        shifted = cs2cs("+proj=longlat +ellps=WGS84", proj,
                        [(lon, lat + sign * shift) for lon, lat in pts])
        for (lon, lat), o, s in zip(pts, fwd, shifted):
            rows.append((south, lat, lon, o[1], o[0], s[1], s[0]))
    write("ups.csv", "south,lat,lon,northing,easting,shifted_northing,shifted_easting", rows)


def geo_points():
    pts = []
    for lat in [l + 0.37 for l in range(-80, 84, 4)]:
        for lon in [-177.5, -120.2, -60.7, -3.3, 2.2, 8.8, 16.1, 44.4, 100.9, 178.3]:
            pts.append((lat, lon))
    # Norway (band V) and Svalbard (band X) exceptions.
    for lat in (56.5, 60.2, 63.7):
        for lon in (1.5, 2.9, 3.2, 5.0, 7.5, 11.7):
            pts.append((lat, lon))
    for lat in (72.5, 78.0, 83.5):
        for lon in (1.0, 8.5, 9.5, 15.0, 20.9, 21.5, 30.0, 33.5, 40.0):
            pts.append((lat, lon))
    # Polar grids.
    for lat in (84.5, 86.3, 89.7, -80.5, -84.2, -89.6):
        for lon in (-135.0, -45.0, -1.0, 1.0, 60.0, 170.0):
            pts.append((lat, lon))
    return pts


def mgrs():
    pts = geo_points()
    utm = run(["GeoConvert", "-u", "-p", "3"], ["%.10f %.10f" % p for p in pts])
    rows, grid_lines = [], []
    for (lat, lon), u in zip(pts, utm):
        zh, e, n = u[0], round_half_away(float(u[1])), round_half_away(float(u[2]))
        zone = int(zh[:-1]) if len(zh) > 1 else 0
        south = 1 if zh[-1] == "s" else 0
        rows.append([lat, lon, zone, south, n, e])
        grid_lines.append("%s %d %d" % (zh, e, n))
    texts = run(["GeoConvert", "-m", "-p", "0"], grid_lines)
    for r, t in zip(rows, texts):
        r.append(t[0])
    write("mgrs.csv", "lat,lon,zone,south,northing,easting,mgrs", rows)
    # South-west corners of the squares of those texts at 1 m and 100 m.
    sw_texts = []
    for r in rows:
        t = r[-1]
        sw_texts.append(t)
        head, digits = t[:-10], t[-10:]
        sw_texts.append(head + digits[:3] + digits[5:8])
    sw = run(["GeoConvert", "-n", "-p", "9"], sw_texts)
    write("mgrs_sw.csv", "mgrs,lat,lon", [(t, o[0], o[1]) for t, o in zip(sw_texts, sw)])


def polar():
    S = 40075016.68
    R = S / (2 * math.pi)
    rows = []
    for pole in (90, -90):
        sign = 1 if pole > 0 else -1
        pts = [(lon, sign * lat) for lat in (80, 81.5, 84, 87.25, 89.9)
               for lon in (-180, -135.5, -90, -10, 0, 33.3, 90, 179)]
        out = cs2cs("+proj=longlat +R=%.6f" % R,
                    "+proj=aeqd +lat_0=%d +lon_0=0 +R=%.6f" % (pole, R), pts)
        for (lon, lat), o in zip(pts, out):
            rows.append((pole, lat, lon, o[0], o[1]))
    write("polar_aeqd.csv", "pole,lat,lon,x,y", rows)


def noise():
    write("noise_table.csv", "i,value",
          [(i, "%.4f" % NormalDist().inv_cdf(0.5 + (i + 0.5) / 128)) for i in range(64)])


if __name__ == "__main__":
    utm_forward()
    utm_inverse()
    ups()
    mgrs()
    polar()
    noise()
