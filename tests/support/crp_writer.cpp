/*
 * Writes a CRP test disc: a transmittal header listing every data set with its corners, then for
 * each data set a directory named from its south-west 5-degree bands, holding its text and an
 * 8-bit palette TIFF. Pixels and colours come from pixel and colour, so tests can recompute what a
 * reader must show. write_image swaps keep_tiff_failure in as libtiff's error handler around
 * write_tiff and restores the previous one; tiff_failure, reset for each image, then holds the
 * errno of its first libtiff failure for the message. The text builders can also be called alone
 * to produce text for damaging.
 */
#include "support/crp_writer.h"

#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "support/testutil.h"

namespace crpw {

namespace {

// Indexed by (zone - 1) % 9, so zone 10 reads the same entry as zone 1.
const int32_t kZoneArv[9] = {369664, 302592, 245760, 199168, 163328, 137216, 110080, 82432, 400384};

// Seconds with eight decimals: 10 degrees gives "36000.00000000".
std::string sec(double degrees) {
  char text[48];
  std::snprintf(text, sizeof text, "%.8f", degrees * 3600.0);
  return text;
}

// Positive values round down to a multiple of 5 (12.3 gives 10); negative ones are truncated
// toward zero and moved one band south or west (-2 gives -5).
long band5(double v) {
  const long b = static_cast<long>(std::trunc(v / 5)) * 5;
  return v >= 0 ? b : b - 5;
}

// The errno of libtiff's first failure while one image is written, which
// its error handler keeps instead of printing the library's own line.
int tiff_failure = 0;

void keep_tiff_failure(const char*, const char*, va_list) {
  // Only the first failure is kept; an errno of 0 is recorded as EIO.
  if (tiff_failure == 0) tiff_failure = errno != 0 ? errno : EIO;
}

}  // namespace

int32_t zone_arv(int zone) { return kZoneArv[(zone - 1) % 9]; }

uint8_t pixel(const DataSet& set, int col, int row) {
  // The remainder plus 1 keeps values in 1 to 97.
  return static_cast<uint8_t>((col * 3 + row * 7 + set.palette * 11) % 97 + 1);
}

void colour(int palette, int v, int rgb[3]) {
  if (v == 0 || v > 99) {  // unused values: one colour in every palette
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  // Values 1 to 99 depend on the palette number, so two palettes give different colours for the
  // same value.
  rgb[0] = (v * 2 + palette * 101) % 256;
  rgb[1] = (v * 5 + 40 + palette * 37) % 256;
  rgb[2] = (255 - v + palette * 3) % 256;
}

std::string data_set_dir(const DataSet& set) {
  const double swo = set.lso, swa = set.south();
  const long lat = band5(swa);
  long lon = band5(swo);
  std::string lon_letter = lon < 0 ? "w" : "e";
  // A band at or past 180 east is named as west (185 becomes "w175"); one below -180 as east.
  if (lon >= 180) {
    lon_letter = "w";
    lon = 360 - lon;
  } else if (lon < -180) {
    lon_letter = "e";
    lon += 360;
  }
  char text[96];
  // The defaults (lso 10, south about 18.16) give "CRP/AB/e01000/n1500"; only the first two
  // characters of the name are used.
  std::snprintf(text, sizeof text, "CRP/%.2s/%s%03ld00/%s%02ld00", set.name.c_str(),
                lon_letter.c_str(), std::labs(lon), lat < 0 ? "s" : "n", std::labs(lat));
  return text;
}

std::string thf_text(const Disc& disc) {
  // Header lines end in CRLF; NOF is the number of data sets and each gets an [FDRn] section
  // numbered from 1.
  std::string t = "[VDR]\r\nMSD=CRP\r\nVOO=Test Mapping Office\r\nADR=1 Test Street\r\nNOV=1\r\n";
  t += "NOF=" + std::to_string(disc.sets.size()) + "\r\nURF=CRP TEST DISC\r\nEDN=3\r\n";
  t += "DAT=19990101\r\nCDV07=19990102\r\n";
  for (size_t i = 0; i < disc.sets.size(); ++i) {
    const DataSet& s = disc.sets[i];
    t += "[FDR" + std::to_string(i + 1) + "]\r\n";
    t += "\tNAM=" + s.name + "\r\nSTR=2\r\nPRT=" + s.prt + "\r\n";
    t += "SWO=" + sec(s.lso) + "\r\nSWA=" + sec(s.south()) + "\r\nNEO=" + sec(s.east()) +
         "\r\nNEA=" + sec(s.pso) + "\r\n";
  }
  t += "[QSR]\r\nQSS=U\r\nQOD=N\r\nDAT=19990103\r\nQLE=Unlimited\r\n";
  t += "[QUV]\r\nSRC2=Source charts\r\nCDV22=19980101\r\nSPA2=Whole disc\r\n";
  t += disc.thf_extra;
  return t;
}

std::string data_set_text(const DataSet& s, int number) {
  (void)number;
  std::string t;
  // Unlike the header, the data set text ends lines with a bare newline.
  t += "[DRF]\nNSH=2\nNSV=1\nNOZ=1\nNOS=1\n";
  t += "[DSI]\nPRT=" + s.prt + "\nNAM=" + s.name + "\n";
  t += "[GEN]\nSTR=3\nZNA=" + std::to_string(s.zone) + "\nSWO=" + sec(s.lso) +
       "\nSWA=" + sec(s.south()) + "\nNEO=" + sec(s.east()) + "\nNEA=" + sec(s.pso) +
       "\nSCA=" + std::to_string(s.scale) + "\nPSP=100.0\nIMR=T\nLSO=" + sec(s.lso) +
       "\nPSO=" + sec(s.pso) + "\nTXT=Test image\nARV=" + std::to_string(s.arv()) +
       "\nBRV=" + std::to_string(kBrv) + "\n";
  // NLL and NLS are the last line and sample indices; NFL and NFC count whole 128-pixel frames, so
  // 2048 gives 16.
  t += "[SPR]\nNUL=0\nNUS=0\nNLL=" + std::to_string(s.height - 1) +
       "\nNLS=" + std::to_string(s.width - 1) + "\nNFL=" + std::to_string(s.height / 128) +
       "\nNFC=" + std::to_string(s.width / 128) +
       "\nPNC=128\nPNL=128\nCOD=0\nROD=0\nPOR=0\nPCB=0\nPVB=8\nBAD=" + s.bad + "\nTIF=N\n";
  t += "[SGF1]\nNST=1\nNLI=0\nNIN=0\n";
  t += "[SOR1]\nPRT=CRP\nURF=SRC01\nEDN=2\nNAM=Source chart\nCDV=19970101\nCDV27=19970202\n"
       "COU=XX\nSCA=" +
       std::to_string(s.scale) +
       "\nGRD=None\nSQU=10\nUNIsqu=M\nPCI=20\nUNIpci=M\nWPC=1\nNST=1\nELL=WGS 84\nELC=WGE\n"
       "DVR=Mean sea level\nVDCdvr=MSL\nSDA=Mean low water\nVDCsda=MLW\nDAG=WGS 84\nDCD=WGE\n"
       "HKE=5\nUNIhke=M\nLON=" +
       sec(s.lso) + "\nLAT=" + sec(s.pso) + "\n";
  t += "[RCI1]\n";
  // Ten outline points: LAT1 must not take LAT10's value.
  for (int i = 10; i >= 1; --i)
    t += "LON" + std::to_string(i) + "=" + sec(s.lso + i * 0.1) + "\nLAT" + std::to_string(i) +
         "=" + sec(s.pso - i * 0.05) + "\n";
  t += "[PRR1]\nPRN=Geographic\nPCO=GEO\nPAA=0\nPAB=0\nPAC=36000\nPAE=0\nXOR=1.5\nYOR=2.5\n";
  t += "[QSR1]\nQSS=U\nQOD=N\nCDV10=19960101\nQLE=None\n";
  t += "[CPY1]\nCPZ=Crown copyright\n";
  t += "[QSR]\nQSS=R\nQOD=Y\nCDV10=19950101\nQLE=Quality limit\n";
  t += "[QUV]\nEDN=4\nCDV07=19940101\nCDV10=19940202\nREC=5\nREV=6\nSRC=Quality source\n"
       "CDV22=19940303\nSPA=Quality area\nCDV20=19940404\nCDV21=19940505\n";
  t += "[ASH]\nAAH=50\nUNIaah=M\n[ASV]\nAAV=20\nUNIaav=M\n";
  t += s.extra_text;
  return t;
}

namespace {

// Writes the image file of data set `s` at `path`; answers false after a
// failed open or write with the failure in *error (the file removed).
bool write_tiff(const std::string& path, const DataSet& s, std::string* error) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) {
    *error = testutil::write_failure(path, tiff_failure != 0 ? tiff_failure : EIO);
    return false;
  }
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(s.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(s.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(s.rows_per_strip));
  // Three 256-entry tables, one per channel; with sixteen_bit_map each value is multiplied by 257,
  // so 255 becomes 65535.
  std::vector<uint16_t> map[3];
  for (auto& m : map) m.resize(256);
  for (int v = 0; v < 256; ++v) {
    int rgb[3];
    colour(s.palette, v, rgb);
    for (int k = 0; k < 3; ++k)
      map[k][static_cast<size_t>(v)] =
          static_cast<uint16_t>(s.sixteen_bit_map ? rgb[k] * 257 : rgb[k]);
  }
  TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
  std::vector<uint8_t> line(static_cast<size_t>(s.width));
  bool written = true;
  // Writing stops at the first scanline that fails.
  for (int r = 0; r < s.height && written; ++r) {
    for (int c = 0; c < s.width; ++c) line[static_cast<size_t>(c)] = pixel(s, c, r);
    written = TIFFWriteScanline(tif, line.data(), static_cast<uint32_t>(r), 0) >= 0;
  }
  // The last strip and the directory reach the file only here.
  written = written && TIFFFlush(tif) == 1;
  TIFFClose(tif);
  // The file is closed before a failed one is removed.
  if (written) return true;
  ::unlink(path.c_str());
  *error = testutil::write_failure(path, tiff_failure != 0 ? tiff_failure : EIO);
  return false;
}

}  // namespace

bool write_image(const std::string& path, const DataSet& s, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  // Reset before each image so a failure of an earlier image is not reported for this one.
  tiff_failure = 0;
  const TIFFErrorHandler printed = TIFFSetErrorHandler(keep_tiff_failure);
  const bool written = write_tiff(path, s, error);
  // The earlier handler is restored whether or not the image was written.
  TIFFSetErrorHandler(printed);
  return written;
}

bool write_disc(const std::string& dir, const Disc& disc, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  if (!testutil::make_folders(dir, error) ||
      !testutil::put_file(dir + "/" + disc.thf, thf_text(disc), error))
    return false;
  for (size_t i = 0; i < disc.sets.size(); ++i) {
    const DataSet& s = disc.sets[i];
    const std::string where = dir + "/" + data_set_dir(s);
    // Stops at the first failure; the image is written even when write_text is false, under the
    // name in bad.
    if (!testutil::make_folders(where, error) ||
        (s.write_text && !testutil::put_file(where + "/" + s.name + ".txt",
                                             data_set_text(s, static_cast<int>(i) + 1), error)) ||
        !write_image(where + "/" + s.bad, s, error))
      return false;
  }
  return true;
}

}  // namespace crpw
