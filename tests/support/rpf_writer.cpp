// Test-side RPF writer: see rpf_writer.h. Field layouts are written out here
// field by field, each with its width, in the order the formats lay them
// down.
#include "rpf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "testutil.h"

namespace rpfw {

namespace {

// ---------------------------------------------------------------------------
// Byte packing of our own: a growing buffer with numbers in a chosen order.

class Bytes {
 public:
  explicit Bytes(bool little = false) : little_(little) {}
  size_t size() const { return b_.size(); }
  std::vector<uint8_t>& data() { return b_; }

  void u8(uint32_t v) { b_.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) { num(v, 2); }
  void u32(uint32_t v) { num(v, 4); }
  void f64(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    num(u, 8);
  }
  void raw(const std::string& s) { b_.insert(b_.end(), s.begin(), s.end()); }
  void raw(const std::vector<uint8_t>& s) { b_.insert(b_.end(), s.begin(), s.end()); }
  // Text left-justified and blank-padded (or cut) to `width`.
  void text(const std::string& s, size_t width) {
    std::string t = s.substr(0, width);
    t.resize(width, ' ');
    raw(t);
  }
  // A decimal number right-justified with zeros in `width` digits.
  void digits(uint64_t v, size_t width) {
    char t[32];
    std::snprintf(t, sizeof t, "%0*llu", static_cast<int>(width),
                  static_cast<unsigned long long>(v));
    raw(std::string(t).substr(0, width));
  }
  // Overwrites `width` digits at `at` (the lengths known only at the end).
  void digits_at(size_t at, uint64_t v, size_t width) {
    char t[32];
    std::snprintf(t, sizeof t, "%0*llu", static_cast<int>(width),
                  static_cast<unsigned long long>(v));
    std::memcpy(&b_[at], t, width);
  }
  void u32_at(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b_[at + i] = byte_of(v, 4, i);
  }

 private:
  uint8_t byte_of(uint64_t v, int width, int i) const {
    int shift = little_ ? 8 * i : 8 * (width - 1 - i);
    return static_cast<uint8_t>(v >> shift);
  }
  void num(uint64_t v, int width) {
    for (int i = 0; i < width; ++i) b_.push_back(byte_of(v, width, i));
  }
  bool little_;
  std::vector<uint8_t> b_;
};

std::string be_bytes(uint64_t v, int width) {
  std::string s;
  for (int i = width - 1; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

bool image_product(Product p) { return p == Product::CADRG || p == Product::CIB; }

int colours_of(Product p) { return p == Product::CADRG ? 216 : 256; }

// Global block / pixel coordinates of a frame pixel.
int gx_of(const Frame& f, int col) { return f.col * kFrameEdge + col; }
int gy_of(const Frame& f, int row) { return f.row * kFrameEdge + row; }

int code_of(int gy4, int gx4) { return (gx4 * 37 + gy4 * 101 + (gx4 * gy4) % 29) & 0xFFF; }

bool is_missing(const Frame& f, int sr, int sc) {
  return std::find(f.missing.begin(), f.missing.end(), std::make_pair(sr, sc)) != f.missing.end();
}

std::string standard_of(const Frame& f) {
  if (!f.standard_num.empty()) return f.standard_num;
  switch (f.product) {
    case Product::CADRG:
      return "MIL-C-89038";
    case Product::CIB:
      return "MIL-C-89041";
    case Product::CDTED:
      return "MIL-C-89044";
    case Product::RDTED:
      return "RDTED";
  }
  return "";
}

// "ddmmssN" / "dddmmssE" of a coordinate, rounded to the second.
std::string dms(double v, bool lat) {
  char hemi = lat ? (v < 0 ? 'S' : 'N') : (v < 0 ? 'W' : 'E');
  long secs = std::lround(std::fabs(v) * 3600.0);
  char t[48];  // room for any long the compiler must assume
  std::snprintf(t, sizeof t, lat ? "%02ld%02ld%02ld%c" : "%03ld%02ld%02ld%c", secs / 3600,
                (secs / 60) % 60, secs % 60, hemi);
  return t;
}

// ---------------------------------------------------------------------------
// NITF 2.0 pieces.

struct NitfParts {
  size_t fl_at = 0, hl_at = 0, lish_at = 0, li_at = 0;
  size_t rpf_at = 0;  // the RPF header in the user-defined header data
};

// The NITF file header with the RPF header in its user-defined data. The
// RPF header's location-section field is patched by the caller.
void nitf_file_header(Bytes& b, const std::string& title, bool downgrade_event, int images,
                      int texts, const std::vector<uint8_t>& rpf_header, NitfParts* parts) {
  b.raw("NITF02.00");        // FHDR 9
  b.raw("01");               // CLEVEL 2
  b.raw("BF01");             // STYPE 4
  b.text("OSTRANDTST", 10);  // OSTAID 10
  b.raw("31235959ZDEC99");   // FDT 14
  b.text(title, 80);         // FTITLE 80
  b.raw("U");                // FSCLAS 1
  b.text("", 40);            // FSCODE 40
  b.text("", 40);            // FSCTLH 40
  b.text("", 40);            // FSREL 40
  b.text("", 20);            // FSCAUT 20
  b.text("", 20);            // FSCTLN 20
  if (downgrade_event) {
    b.raw("999998");                      // FSDWNG 6
    b.text("DOWNGRADE WHEN TESTED", 40);  // FSDEVT 40
  } else {
    b.text("", 6);
  }
  b.raw("00000");               // FSCOP 5
  b.raw("00000");               // FSCPYS 5
  b.raw("0");                   // ENCRYP 1
  b.text("OSTRAND TESTS", 27);  // ONAME 27
  b.text("555-0100", 18);       // OPHONE 18
  parts->fl_at = b.size();
  b.digits(0, 12);  // FL 12
  parts->hl_at = b.size();
  b.digits(0, 6);       // HL 6
  b.digits(images, 3);  // NUMI 3
  if (images) {
    parts->lish_at = b.size();
    b.digits(0, 6);  // LISH 6
    parts->li_at = b.size();
    b.digits(0, 10);  // LI 10
  }
  b.raw("000");        // NUMS 3
  b.raw("000");        // NUMX (labels) 3
  b.digits(texts, 3);  // NUMT 3
  for (int i = 0; i < texts; ++i) {
    b.digits(282, 4);  // LTSH 4
    b.digits(5, 5);    // LT 5
  }
  b.raw("000");                                // NUMDES 3
  b.raw("000");                                // NUMRES 3
  b.digits(3 + 6 + 5 + rpf_header.size(), 5);  // UDHDL 5
  b.raw("000");                                // UDHOFL 3
  b.raw("RPFHDR");                             // tag 6
  b.digits(rpf_header.size(), 5);              // length 5
  parts->rpf_at = b.size();
  b.raw(rpf_header);
  b.raw("00000");  // XHDL 5
}

void text_segment(Bytes& b) {
  b.raw("TE");
  b.text("TEXT01", 10);
  b.raw("31235959ZDEC99");
  b.text("A TEXT SEGMENT", 80);
  b.raw("U");
  b.text("", 40);
  b.text("", 40);
  b.text("", 40);
  b.text("", 20);
  b.text("", 20);
  b.text("", 6);
  b.raw("0");
  b.raw("STA");
  b.raw("00000");
  b.raw("hello");
}

// The 48-byte RPF header; its location-section field at offset 44.
std::vector<uint8_t> rpf_header_bytes(bool little, const std::string& file_name,
                                      const std::string& standard, uint32_t location) {
  Bytes b(little);
  b.u8(little ? 0xFF : 0x00);  // indicator 1
  b.u16(48);                   // header section length 2
  std::string name = file_name;
  if (name.size() < 12) name = std::string(12 - name.size(), ' ') + name;  // right-justified
  b.text(name, 12);                                                        // file name 12
  b.u8(0);                                                                 // new/replacement 1
  b.text(standard, 15);  // governing standard number 15
  b.raw("19941006");     // governing standard date 8
  b.raw("U");            // classification 1
  b.raw("US");           // country 2
  b.raw("  ");           // release marking 2
  b.u32(location);       // location section location 4
  return b.data();
}

// ---------------------------------------------------------------------------
// Location section: collected components, written in front of them.

struct Component {
  int id;
  uint32_t length;
  uint32_t location;  // absolute
};

void location_section(Bytes& b, const std::vector<Component>& comps) {
  b.u16(14 + 10 * comps.size());  // location section length
  b.u32(14);                      // component location table offset
  b.u16(comps.size());            // number of records
  b.u16(10);                      // record length
  uint32_t aggregate = 0;
  for (const Component& c : comps) aggregate += c.length;
  b.u32(aggregate);  // component aggregate length
  for (const Component& c : comps) {
    b.u16(c.id);
    b.u32(c.length);
    b.u32(c.location);
  }
}

// ---------------------------------------------------------------------------
// The components of a frame file, after its location section.

struct FrameBody {
  std::vector<uint8_t> rpfimg;      // location section + components
  std::vector<uint8_t> image_data;  // spatial data subsection
};

std::vector<std::array<uint8_t, 3>> cadrg_table(int table) {
  std::vector<std::array<uint8_t, 3>> t;
  const int n = table == 0 ? 216 : table == 1 ? 32 : 16;
  for (int i = 0; i < n; ++i) {
    if (table == 0)
      t.push_back({uint8_t((i * 37 + 11) % 256), uint8_t((i * 91 + 7) % 256),
                   uint8_t((i * 151 + 3) % 256)});
    else if (table == 1)
      t.push_back({uint8_t(i * 8), uint8_t(255 - i * 8), uint8_t((i * 57) % 256)});
    else
      t.push_back({uint8_t(i * 16), uint8_t((i * 99) % 256), uint8_t(255 - i * 16)});
  }
  return t;
}

// Pixel and elevation formulas at global coordinates (no missing check).
uint8_t image_value(const Frame& f, int gy, int gx, int row, int col) {
  if (f.compressed) return codebook(f.product, row % 4, code_of(gy / 4, gx / 4), col % 4);
  return static_cast<uint8_t>((gx * 3 + gy * 7 + ((gx ^ gy) & 15)) % colours_of(f.product));
}
int16_t elevation_value(int gy, int gx) {
  return static_cast<int16_t>((gx * 5 - gy * 3 + (gx * gy) % 7) % 20000 - 1000);
}
constexpr int16_t kVoid = -32767;
// Whether the frame's post (row, col) lies in one of its void boxes.
bool is_void(const Frame& f, int row, int col) {
  for (const PostBox& v : f.voids)
    if (row >= v.row && row < v.row + v.rows && col >= v.col && col < v.col + v.cols) return true;
  return false;
}

std::vector<uint8_t> subframe_data(const Frame& f, int sr, int sc) {
  const int r0 = sr * kSubframeEdge, c0 = sc * kSubframeEdge;
  std::vector<uint8_t> out;
  if (f.product == Product::RDTED) {
    out.resize(kSubframeEdge * kSubframeEdge * 2);
    uint8_t* p = out.data();
    for (int r = 0; r < kSubframeEdge; ++r)
      for (int c = 0; c < kSubframeEdge; ++c, p += 2) {
        const uint16_t v = static_cast<uint16_t>(
            is_void(f, r0 + r, c0 + c) ? kVoid
                                       : elevation_value(gy_of(f, r0 + r), gx_of(f, c0 + c)));
        p[f.little_endian ? 0 : 1] = static_cast<uint8_t>(v);
        p[f.little_endian ? 1 : 0] = static_cast<uint8_t>(v >> 8);
      }
  } else if (f.compressed) {
    out.reserve(6144);
    for (int br = 0; br < 64; ++br) {
      for (int bc = 0; bc < 64; bc += 2) {
        const int gy4 = gy_of(f, r0) / 4 + br;
        const int gx4 = gx_of(f, c0) / 4 + bc;
        const int k1 = code_of(gy4, gx4), k2 = code_of(gy4, gx4 + 1);
        out.push_back(static_cast<uint8_t>(k1 >> 4));
        out.push_back(static_cast<uint8_t>(((k1 & 15) << 4) | (k2 >> 8)));
        out.push_back(static_cast<uint8_t>(k2 & 0xFF));
      }
    }
  } else {
    out.resize(kSubframeEdge * kSubframeEdge);
    uint8_t* p = out.data();
    for (int r = 0; r < kSubframeEdge; ++r)
      for (int c = 0; c < kSubframeEdge; ++c)
        *p++ = image_value(f, gy_of(f, r0 + r), gx_of(f, c0 + c), r0 + r, c0 + c);
  }
  return out;
}

// Builds the RPFIMG data (location section first) for a frame whose RPFIMG
// data starts at file offset `base`, whose RPF header lies at `header_loc`
// and whose image data starts at `data_loc`.
// With `sizing` the subframes are not made (only their sizes count).
FrameBody frame_body(const Frame& f, uint32_t base, uint32_t header_loc, uint32_t data_loc,
                     Layout* layout, bool sizing = false) {
  const bool le = f.little_endian;
  const bool image = image_product(f.product);
  const bool cdted = f.product == Product::CDTED;
  const bool vq = image && f.compressed;
  const int subframes = cdted ? 1 : 6;
  const bool masked = !cdted && (f.mask || !f.missing.empty());

  // Each component is built on its own, then placed after the location
  // section in this order.
  std::vector<std::pair<int, std::vector<uint8_t>>> parts;

  if (f.coverage) {
    Bytes b(le);
    const double edge = cdted ? kCdtedPosts - 1 : kFrameEdge;
    const double w = (cdted ? f.cdted_columns : edge) * f.interval_h, h = edge * f.interval_v;
    b.f64(f.nw_lat);
    b.f64(f.nw_lon);
    b.f64(f.nw_lat - h);  // south-west
    b.f64(f.nw_lon);
    b.f64(f.nw_lat);  // north-east
    b.f64(f.nw_lon + w);
    b.f64(f.nw_lat - h);  // south-east
    b.f64(f.nw_lon + w);
    b.f64(100.0);  // vertical resolution (m)
    b.f64(100.0);  // horizontal resolution
    b.f64(f.interval_v);
    b.f64(f.interval_h);
    parts.push_back({130, b.data()});
  }

  std::vector<uint8_t> huff;  // CDTED parameter record 1
  if (vq || cdted) {
    Bytes b(le);
    b.u16(cdted ? 5 : 1);  // algorithm
    b.u16(vq ? 4 : 0);     // lookup offset records
    b.u16(cdted ? 1 : 0);  // parameter offset records
    parts.push_back({131, b.data()});
  }
  if (vq) {
    Bytes b(le);
    b.u32(6);   // lookup offset table offset
    b.u16(14);  // lookup table offset record length
    for (int t = 0; t < 4; ++t) {
      b.u16(t + 1);                   // id
      b.u32(4096);                    // records
      b.u16(4);                       // values per record
      b.u16(8);                       // bit length
      b.u32(6 + 4 * 14 + t * 16384);  // table offset
    }
    std::vector<uint8_t> books(4 * 4096 * 4);
    for (int t = 0; t < 4; ++t)
      for (int code = 0; code < 4096; ++code)
        for (int j = 0; j < 4; ++j)
          books[(t * 4096 + code) * 4 + j] = codebook(f.product, t, code, j);
    b.raw(books);
    parts.push_back({132, b.data()});
  }
  CdtedCode formula_code;
  if (cdted && f.cdted_formula && f.cdted_stream.empty()) {
    std::vector<int16_t> posts(static_cast<size_t>(kCdtedPosts) * kCdtedPosts);
    for (int r = 0; r < kCdtedPosts; ++r)
      for (int c = 0; c < kCdtedPosts; ++c)
        posts[size_t(r) * kCdtedPosts + c] = cdted_elevation(f, r, c);
    formula_code = cdted_encode(posts, kCdtedPosts, kCdtedPosts);
  }
  if (cdted) {
    std::vector<uint8_t> counts = f.cdted_counts, values = f.cdted_values;
    if (!formula_code.counts.empty()) {
      counts = formula_code.counts;
      values = formula_code.values;
    }
    if (counts.empty()) {
      counts.assign(16, 0);
      counts[0] = 1;  // one code of length 1: symbol 0
      values = {0};
    }
    Bytes b(le);
    b.u32(6);    // parameter offset table offset
    b.u16(6);    // parameter offset record length
    b.u16(1);    // parameter id 1
    b.u32(12);   // its record, after this one
    b.u8(0xFF);  // record: a DHT-like lead of 7 bytes
    b.u8(0xC4);
    b.u16(static_cast<uint32_t>(3 + 16 + values.size()));
    b.u8(0);
    b.u8(0);
    b.u8(0);
    b.raw(counts);
    b.raw(values);
    parts.push_back({133, b.data()});
  }

  if (image) {
    const bool cadrg = f.product == Product::CADRG;
    const int colour_tables = cadrg && f.colour_converters ? 3 : 1;
    const int converters = colour_tables - 1;
    // Records: the colour (CADRG) or grey (CIB) tables, then for a CADRG
    // frame that asks for one a grey table after them.
    std::vector<std::vector<std::array<uint8_t, 3>>> all;
    std::vector<bool> grey;
    for (int k = 0; k < colour_tables; ++k) {
      all.push_back(colour_table(f, k));
      grey.push_back(!cadrg);
    }
    if (cadrg && f.extra_grey_table) {
      std::vector<std::array<uint8_t, 3>> g;
      for (int i = 0; i < 256; ++i)
        g.push_back({uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i)});
      all.push_back(g);
      grey.push_back(true);
    }
    const int tables = static_cast<int>(all.size());
    {
      Bytes b(le);
      b.u8(tables);
      b.u8(converters);
      parts.push_back({134, b.data()});
    }
    {
      Bytes b(le);
      b.u32(6);   // colormap offset table offset
      b.u16(17);  // colour/grey offset record length
      uint32_t at = 6 + 17 * tables;
      for (int k = 0; k < tables; ++k) {
        b.u16(grey[k] ? 3 : 2);  // table id
        b.u32(all[k].size());    // records
        b.u8(grey[k] ? 1 : 4);   // element length
        b.u16(0);                // histogram record length
        b.u32(at);               // table offset
        b.u32(0xFFFFFFFF);       // histogram table offset
        at += all[k].size() * (grey[k] ? 1 : 4);
      }
      for (int k = 0; k < tables; ++k)
        for (const auto& c : all[k]) {
          if (grey[k]) {
            b.u8(c[0]);
          } else {
            b.u8(c[0]);
            b.u8(c[1]);
            b.u8(c[2]);
            b.u8(0xFF);
          }
        }
      parts.push_back({135, b.data()});
    }
    if (converters) {
      Bytes b(le);
      b.u32(8);   // converter offset table offset
      b.u16(18);  // converter offset record length
      b.u16(4);   // converter record length
      uint32_t at = 8 + 18 * converters;
      for (int k = 1; k <= converters; ++k) {
        b.u16(k);           // converter table id
        b.u32(216);         // records
        b.u32(at);          // table offset
        b.u32(6);           // source: colour/grey offset record 0
        b.u32(6 + 17 * k);  // target: record k
        at += 216 * 4;
      }
      for (int k = 1; k <= converters; ++k)
        for (uint32_t v : converter(f, k)) b.u32(v);
      parts.push_back({139, b.data()});
    }
  }

  {
    Bytes b(le);
    b.u16(1);                      // spectral groups
    b.u16(subframes * subframes);  // subframe tables
    b.u16(1);                      // spectral band tables
    b.u16(1);                      // spectral band lines per image row
    b.u16(subframes);              // subframes horizontally
    b.u16(subframes);              // subframes vertically
    const int edge = cdted ? kCdtedPosts : kSubframeEdge;
    b.u32(edge);                     // output columns per subframe
    b.u32(edge);                     // output rows per subframe
    b.u32(masked ? 6 : 0xFFFFFFFF);  // subframe mask table offset
    b.u32(0xFFFFFFFF);               // transparency mask table offset
    parts.push_back({136, b.data()});
  }
  {
    Bytes b(le);
    b.u32(vq ? 64 : kSubframeEdge);                        // image rows (per subframe, in codes)
    b.u32(vq ? 64 : kSubframeEdge);                        // image codes per row
    b.u8(vq ? 12 : f.product == Product::RDTED ? 16 : 8);  // code bit length
    parts.push_back({137, b.data()});
  }

  // Spatial data: the stored subframes back to back, in row order.
  std::vector<uint8_t> data;
  std::vector<uint32_t> offsets;
  if (cdted) {
    data = formula_code.counts.empty() ? f.cdted_stream : formula_code.stream;
    offsets.push_back(0);
  } else {
    data.reserve(36 * static_cast<size_t>(f.product == Product::RDTED ? 131072
                                          : vq                        ? 6144
                                                                      : 65536));
    for (int sr = 0; sr < 6; ++sr)
      for (int sc = 0; sc < 6; ++sc) {
        if (is_missing(f, sr, sc)) {
          offsets.push_back(0xFFFFFFFF);
          continue;
        }
        offsets.push_back(static_cast<uint32_t>(data.size()));
        if (sizing) {
          const size_t bytes = f.product == Product::RDTED ? 131072 : vq ? 6144 : 65536;
          data.resize(data.size() + bytes);
          continue;
        }
        std::vector<uint8_t> s = subframe_data(f, sr, sc);
        data.insert(data.end(), s.begin(), s.end());
      }
  }
  if (masked) {
    Bytes b(le);
    b.u16(4);  // subframe sequence record length
    b.u16(0);  // transparency sequence record length
    b.u16(0);  // transparent output pixel code length
    for (uint32_t o : offsets) b.u32(o);
    parts.push_back({138, b.data()});
  }

  if (!f.attributes.empty()) {
    {
      Bytes b(le);
      b.u16(f.attributes.size());      // attribute offset records
      b.u16(f.areal_polygons.size());  // explicit areal coverage records
      b.u32(10);                       // attribute offset table offset
      b.u16(8);                        // attribute offset record length
      parts.push_back({141, b.data()});
    }
    Bytes b(le);
    uint32_t at = 8 * f.attributes.size();
    for (const Attribute& a : f.attributes) {
      b.u16(a.id);
      b.u8(a.param);
      b.u8(a.areal);
      b.u32(at);
      at += a.value.size();
    }
    for (const Attribute& a : f.attributes) b.raw(a.value);
    parts.push_back({142, b.data()});
  }
  if (!f.areal_polygons.empty()) {
    Bytes b(le);
    b.u32(8);  // table offset
    b.u16(f.areal_polygons.size());
    b.u16(0);
    for (const auto& poly : f.areal_polygons) {
      b.u16(poly.size());
      for (const auto& v : poly) {
        b.f64(v.first);
        b.f64(v.second);
      }
    }
    parts.push_back({143, b.data()});
  }

  // Locations: the header section; the parts after the location section,
  // but for the display parameters and the mask, which lead the image data
  // so that the spatial data subsection follows them there.
  std::vector<Component> comps;
  comps.push_back({128, 48, header_loc});
  const size_t loc_len = 14 + 10 * (parts.size() + 2);
  uint32_t at = base + static_cast<uint32_t>(loc_len);
  uint32_t data_at = data_loc;
  std::vector<uint8_t> image_data;
  image_data.reserve(data.size() + 1024);
  Bytes b(le);
  for (const auto& p : parts) {
    const bool lead = p.first == 137 || p.first == 138;
    uint32_t& where = lead ? data_at : at;
    comps.push_back({p.first, static_cast<uint32_t>(p.second.size()), where});
    where += static_cast<uint32_t>(p.second.size());
    if (lead) image_data.insert(image_data.end(), p.second.begin(), p.second.end());
  }
  comps.push_back({140, static_cast<uint32_t>(data.size()), data_at});
  image_data.insert(image_data.end(), data.begin(), data.end());

  location_section(b, comps);
  for (const auto& p : parts)
    if (p.first != 137 && p.first != 138) b.raw(p.second);
  if (layout) {
    layout->location = base;
    layout->image_data = data_loc;
    layout->component.clear();
    for (const Component& c : comps) layout->component[c.id] = c.location;
  }
  return FrameBody{b.data(), image_data};
}

// The NITF image subheader up to (not including) its extended subheader
// data; `ixshdl_at` receives the position of IXSHDL.
void image_subheader(Bytes& b, const Frame& f) {
  const bool image = image_product(f.product);
  const bool cadrg = f.product == Product::CADRG;
  const bool vq = image && f.compressed;
  const int edge = f.product == Product::CDTED ? kCdtedPosts : kFrameEdge;
  b.raw("IM");                                        // IM 2
  b.text("0000000001", 10);                           // IID 10
  b.raw("31235959ZDEC99");                            // IDATIM 14
  b.text("", 17);                                     // TGTID 17
  b.text(frame_name(Rect{}, f), 80);                  // ITITLE 80
  b.raw("U");                                         // ISCLAS 1
  b.text("", 40);                                     // ISCODE 40
  b.text("", 40);                                     // ISCTLH 40
  b.text("", 40);                                     // ISREL 40
  b.text("", 20);                                     // ISCAUT 20
  b.text("", 20);                                     // ISCTLN 20
  b.text("", 6);                                      // ISDWNG 6
  b.raw("0");                                         // ENCRYP 1
  b.text("OSTRAND TEST FRAME", 42);                   // ISORCE 42
  b.digits(edge, 8);                                  // NROWS 8
  b.digits(edge, 8);                                  // NCOLS 8
  b.raw(image ? "INT" : "SI ");                       // PVTYPE 3
  b.text(cadrg ? "RGB/LUT" : "MONO", 8);              // IREP 8
  b.text(cadrg ? "MAP" : image ? "VIS" : "DTEM", 8);  // ICAT 8
  b.raw(image ? "08" : "16");                         // ABPP 2
  b.raw("R");                                         // PJUST 1
  b.raw("G");                                         // ICORDS 1
  const double h = edge * f.interval_v, w = edge * f.interval_h;
  b.raw(dms(f.nw_lat, true) + dms(f.nw_lon, false));          // IGEOLO 60: UL
  b.raw(dms(f.nw_lat, true) + dms(f.nw_lon + w, false));      // UR
  b.raw(dms(f.nw_lat - h, true) + dms(f.nw_lon + w, false));  // LR
  b.raw(dms(f.nw_lat - h, true) + dms(f.nw_lon, false));      // LL
  b.digits(f.image_comments, 1);                              // NICOM 1
  for (int i = 0; i < f.image_comments; ++i)
    b.text("IMAGE COMMENT " + std::to_string(i + 1), 80);  // ICOMn 80
  b.raw(vq ? "C4" : "NC");                                 // IC 2
  if (vq) b.raw("0.75");                                   // COMRAT 4
  b.raw("1");                                              // NBANDS 1
  b.raw(image ? "LU" : "  ");                              // IREPBAND 2
  b.text("", 6);                                           // ISUBCAT 6
  b.raw("N");                                              // IFC 1
  b.text("", 3);                                           // IMFLT 3
  if (image) {
    // The colour table as band LUTs: red, green and blue for CADRG, one
    // grey LUT for CIB.
    const auto table = colour_table(f, 0);
    const int luts = cadrg ? 3 : 1;
    b.digits(luts, 1);          // NLUTS 1
    b.digits(table.size(), 5);  // NELUT 5
    for (int k = 0; k < luts; ++k)
      for (const auto& c : table) b.u8(c[k]);
  } else {
    b.raw("0");  // NLUTS 1
  }
  b.raw("0");  // ISYNC 1
  b.raw("B");  // IMODE 1
  const int blocks = f.product == Product::CDTED ? 1 : 6;
  b.digits(blocks, 4);         // NBPR 4
  b.digits(blocks, 4);         // NBPC 4
  b.digits(edge / blocks, 4);  // NPPBH 4
  b.digits(edge / blocks, 4);  // NPPBV 4
  b.raw(image ? "08" : "16");  // NBPP 2
  b.raw("001");                // IDLVL 3
  b.raw("000");                // IALVL 3
  b.raw("0000000000");         // ILOC 10
  b.raw("1.0 ");               // IMAG 4
  b.raw("00000");              // UDIDL 5
}

}  // namespace

// ---------------------------------------------------------------------------
// Attribute values.

std::string text_value(const std::string& text, size_t width) {
  std::string t = text.substr(0, width);
  t.resize(width, ' ');
  return t;
}
std::string u16_value(uint16_t v) { return be_bytes(v, 2); }
std::string u32_value(uint32_t v) { return be_bytes(v, 4); }
std::string f32_value(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return be_bytes(u, 4);
}
std::string f64_value(double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  return be_bytes(u, 8);
}

std::vector<Attribute> typical_attributes(uint8_t areal) {
  return {
      {1, 1, areal, text_value("19990101", 8)},
      {2, 1, areal, text_value("19980615", 8)},
      {3, 1, areal, text_value("19970301", 8)},
      {4, 1, areal, text_value("JN", 10)},
      {4, 2, areal, text_value("JNC26", 8)},
      {4, 3, areal, text_value("WGE", 4)},
      {4, 4, areal, text_value("ED0007", 7)},
      {5, 1, areal, text_value("LC", 2)},
      {5, 2, areal, f32_value(33.5f)},
      {5, 3, areal, f32_value(45.25f)},
      {5, 4, areal, f32_value(-100.0f)},
      {5, 5, areal, f32_value(12.0f)},
      {6, 1, areal, text_value("MSL", 4)},
      {7, 1, areal, text_value("WGE", 4)},
      {8, 1, areal, u32_value(25)},
      {8, 2, areal, u16_value(1)},
      {9, 1, areal, u32_value(500)},
      {9, 2, areal, u16_value(1)},
      {12, 1, areal, text_value("WE", 3)},
      {14, 1, areal, u16_value(7)},
      {16, 1, areal, f32_value(0.125f)},
      {16, 2, areal, u16_value(2)},
      {20, 1, areal, f64_value(2345.5)},
      {20, 2, areal, u16_value(1)},
      {20, 3, areal, f64_value(33.25)},
      {20, 4, areal, f64_value(-101.5)},
      {21, 1, areal, text_value("LEGEND01.LGD", 12)},
      {22, 1, areal, text_value("SPOT", 12)},
      {22, 2, areal, u32_value(10)},
  };
}

// ---------------------------------------------------------------------------
// Pixel formulas.

uint8_t codebook(Product p, int t, int code, int j) {
  return static_cast<uint8_t>((code * 7 + t * 53 + j * 19 + (code >> 6) * 3) % colours_of(p));
}

uint8_t pixel(const Frame& f, int row, int col, uint8_t fill) {
  if (!f.missing.empty() && is_missing(f, row / kSubframeEdge, col / kSubframeEdge)) return fill;
  return image_value(f, gy_of(f, row), gx_of(f, col), row, col);
}

int16_t elevation(const Frame& f, int row, int col, int16_t fill) {
  if (!f.missing.empty() && is_missing(f, row / kSubframeEdge, col / kSubframeEdge)) return fill;
  if (is_void(f, row, col)) return kVoid;
  return elevation_value(gy_of(f, row), gx_of(f, col));
}

int16_t cdted_elevation(const Frame& f, int row, int col) {
  if (is_void(f, row, col)) return kVoid;
  const int gy = f.row * (kCdtedPosts - 1) + row, gx = f.col * f.cdted_columns + col;
  return elevation_value(gy, gx);
}

int cdted_columns_of(char zone) {
  return zone >= '1' && zone <= '6' ? (kCdtedPosts - 1) / (zone - '0') : kCdtedPosts - 1;
}

namespace {

// Category of a difference: the number of bits of its magnitude.
int category_of(int32_t d) {
  uint32_t m = static_cast<uint32_t>(d < 0 ? -d : d);
  int c = 0;
  while (m) {
    ++c;
    m >>= 1;
  }
  return c;
}

// Code lengths of at most 16 bits from symbol frequencies, with one
// reserved code point (the all-ones code) kept free: Huffman's merging over
// the symbols plus a reserved symbol of frequency 1, then the longest codes
// shortened pairwise until none is longer than 16 bits.
std::vector<int> code_lengths(const std::vector<long>& freq) {
  const int n = static_cast<int>(freq.size());  // the last one is the reserved symbol
  std::vector<long> weight(freq);
  std::vector<int> size(n, 0), link(n, -1);
  for (;;) {
    int a = -1, b = -1;  // the two smallest non-zero weights, larger index on ties
    for (int i = 0; i < n; ++i) {
      if (weight[i] <= 0) continue;
      if (a < 0 || weight[i] <= weight[a]) {
        b = a;
        a = i;
      } else if (b < 0 || weight[i] <= weight[b]) {
        b = i;
      }
    }
    if (b < 0) break;
    weight[b] += weight[a];
    weight[a] = 0;
    for (int i = b;; i = link[i]) {
      ++size[i];
      if (link[i] < 0) {
        link[i] = a;
        break;
      }
    }
    for (int i = a; i >= 0; i = link[i]) ++size[i];
  }
  // Count the lengths, shorten beyond 16 bits, drop the reserved code.
  std::vector<int> bits(64, 0);
  for (int i = 0; i < n; ++i)
    if (size[i]) ++bits[size[i]];
  for (int i = 63; i > 16; --i) {
    while (bits[i] > 0) {
      int j = i - 2;
      while (bits[j] == 0) --j;
      bits[i] -= 2;
      ++bits[i - 1];
      bits[j + 1] += 2;
      --bits[j];
    }
  }
  // Give the lengths back to the symbols: shortest to the most frequent.
  std::vector<int> order;
  for (int i = 0; i < n; ++i)
    if (freq[i] > 0) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
    if (size[x] != size[y]) return size[x] < size[y];
    return x < y;
  });
  std::vector<int> lengths(n, 0);
  size_t k = 0;
  for (int l = 1; l <= 16; ++l)
    for (int i = 0; i < bits[l]; ++i) lengths[order[k++]] = l;
  return lengths;
}

// Bits into bytes, most significant first, 0x00 after every 0xFF, the last
// byte padded with ones.
class BitWriter {
 public:
  void put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      acc_ = static_cast<uint8_t>((acc_ << 1) | ((value >> i) & 1u));
      if (++n_ == 8) flush_byte();
    }
  }
  std::vector<uint8_t> finish() {
    while (n_ != 0) put(1, 1);
    return out_;
  }

 private:
  void flush_byte() {
    out_.push_back(acc_);
    if (acc_ == 0xFF) out_.push_back(0x00);
    acc_ = 0;
    n_ = 0;
  }
  std::vector<uint8_t> out_;
  uint8_t acc_ = 0;
  int n_ = 0;
};

}  // namespace

CdtedCode cdted_encode(const std::vector<int16_t>& samples, int rows, int cols) {
  auto s = [&](int r, int c) { return static_cast<int32_t>(samples[size_t(r) * cols + c]); };
  std::vector<int32_t> diff(samples.size());
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      int32_t prediction = 0;
      if (r == 0 && c > 0) prediction = s(r, c - 1);
      if (r > 0 && c == 0) prediction = s(r - 1, c);
      if (r > 0 && c > 0) prediction = s(r, c - 1) + s(r - 1, c) - s(r - 1, c - 1);
      diff[size_t(r) * cols + c] =
          static_cast<int16_t>(static_cast<uint16_t>(s(r, c) - prediction));
    }
  // Frequencies of categories 0..15 (16 is coded with the reserved code)
  // and the reserved symbol.
  std::vector<long> freq(17, 0);
  for (int32_t d : diff) {
    const int c = category_of(d);
    if (c < 16) ++freq[c];
  }
  freq[16] = 1;  // the reserved code point
  std::vector<int> lengths = code_lengths(freq);
  CdtedCode code;
  code.counts.assign(16, 0);
  int longest = 0;
  for (int l = 1; l <= 16; ++l)
    for (int sym = 0; sym < 16; ++sym)
      if (lengths[sym] == l) {
        ++code.counts[l - 1];
        code.values.push_back(static_cast<uint8_t>(sym));
        longest = l;
      }
  // Canonical codes in value order.
  std::vector<uint32_t> codes(17, 0);
  uint32_t next = 0;
  int current = 0;
  for (uint8_t sym : code.values) {
    const int l = lengths[sym];
    if (current == 0) current = l;
    while (current < l) {
      next <<= 1;
      ++current;
    }
    codes[sym] = next++;
  }
  lengths[16] = longest;
  codes[16] = (1u << longest) - 1;
  BitWriter out;
  for (int32_t d : diff) {
    const int c = category_of(d);
    out.put(codes[c], lengths[c]);
    if (c > 0) out.put(static_cast<uint32_t>(d >= 0 ? d : d + ((1 << c) - 1)), c);
  }
  code.stream = out.finish();
  return code;
}

std::vector<uint8_t> standard_ljpeg(const CdtedCode& code, int rows, int cols) {
  Bytes b;
  b.u16(0xFFD8);  // SOI
  b.u16(0xFFC3);  // SOF3: lossless, Huffman
  b.u16(11);      // length
  b.u8(16);       // precision
  b.u16(rows);
  b.u16(cols);
  b.u8(1);        // components
  b.u8(1);        // component id
  b.u8(0x11);     // sampling factors
  b.u8(0);        // quantisation table (none)
  b.u16(0xFFC4);  // DHT
  b.u16(static_cast<uint32_t>(2 + 1 + 16 + code.values.size()));
  b.u8(0x00);  // class 0 (DC/lossless), table 0
  b.raw(code.counts);
  b.raw(code.values);
  b.u16(0xFFDA);  // SOS
  b.u16(8);
  b.u8(1);     // components
  b.u8(1);     // component id
  b.u8(0x00);  // table 0
  b.u8(4);     // predictor: left + above - above-left
  b.u8(0);     // end of spectral selection (unused)
  b.u8(0);     // point transform 0
  b.raw(code.stream);
  b.u16(0xFFD9);  // EOI
  return b.data();
}

std::vector<std::array<uint8_t, 3>> colour_table(const Frame& f, int table) {
  std::vector<std::array<uint8_t, 3>> t;
  if (f.product == Product::CADRG) {
    t = cadrg_table(table);
  } else {
    for (int i = 0; i < 256; ++i) {
      const uint8_t g = static_cast<uint8_t>((i * 3 + 5) % 256);
      t.push_back({g, g, g});
    }
  }
  if (f.colour_rotation != 0) {
    const int n = static_cast<int>(t.size());
    std::vector<std::array<uint8_t, 3>> r(t.size());
    for (int i = 0; i < n; ++i) r[i] = t[((i + f.colour_rotation) % n + n) % n];
    t = r;
  }
  return t;
}

std::vector<uint32_t> converter(int k) { return converter(Frame{}, k); }

std::vector<uint32_t> converter(const Frame& frame, int k) {
  // Nearest colour of table k for each colour of table 0 (squared RGB
  // distance, first of equals).
  Frame f = frame;
  f.product = Product::CADRG;
  const auto from = colour_table(f, 0), to = colour_table(f, k);
  std::vector<uint32_t> map;
  for (const auto& c : from) {
    long best = -1;
    uint32_t index = 0;
    for (size_t i = 0; i < to.size(); ++i) {
      long d = 0;
      for (int k3 = 0; k3 < 3; ++k3) d += long(c[k3] - to[i][k3]) * (c[k3] - to[i][k3]);
      if (best < 0 || d < best) {
        best = d;
        index = static_cast<uint32_t>(i);
      }
    }
    map.push_back(index);
  }
  return map;
}

// ---------------------------------------------------------------------------
// Frame files.

std::vector<uint8_t> frame_bytes(const Frame& f, Layout* layout) {
  const std::string name = frame_name(Rect{}, f);
  const std::string standard = standard_of(f);
  if (!f.nitf) {
    // Bare file: RPF header at 0, RPFIMG-like data after it, image data last.
    FrameBody sizing = frame_body(f, 48, 0, 0, nullptr, true);
    const uint32_t data_loc = 48 + static_cast<uint32_t>(sizing.rpfimg.size());
    FrameBody body = frame_body(f, 48, 0, data_loc, layout);
    Bytes b(f.little_endian);
    b.raw(rpf_header_bytes(f.little_endian, name, standard, 48));
    b.raw(body.rpfimg);
    b.raw(body.image_data);
    if (layout) {
      layout->rpf_header = 0;
      layout->size = static_cast<uint32_t>(b.size());
    }
    return b.data();
  }

  Bytes b;
  b.data().reserve(4 * 1024 * 1024 + 256 * 1024);
  NitfParts parts;
  const std::vector<uint8_t> header = rpf_header_bytes(f.little_endian, name, standard, 0);
  nitf_file_header(b, name, f.downgrade_event, 1, f.text_segments, header, &parts);
  const uint32_t header_loc = static_cast<uint32_t>(parts.rpf_at);
  const size_t hl = b.size();
  b.digits_at(parts.hl_at, hl, 6);

  const size_t sub_start = b.size();
  image_subheader(b, f);
  // IXSHDL (5) IXSOFL (3), then "RPFIMG" and its 5-digit length.
  const uint32_t base = static_cast<uint32_t>(b.size() + 5 + 3 + 6 + 5);
  FrameBody sizing = frame_body(f, base, header_loc, 0, nullptr, true);
  const uint32_t data_loc = base + static_cast<uint32_t>(sizing.rpfimg.size());
  FrameBody body = frame_body(f, base, header_loc, data_loc, layout);
  b.digits(3 + 6 + 5 + body.rpfimg.size(), 5);  // IXSHDL
  b.raw("000");                                 // IXSOFL
  b.raw("RPFIMG");
  b.digits(body.rpfimg.size(), 5);
  b.raw(body.rpfimg);
  const size_t lish = b.size() - sub_start;
  b.raw(body.image_data);
  for (int i = 0; i < f.text_segments; ++i) text_segment(b);

  b.digits_at(parts.fl_at, b.size(), 12);
  b.digits_at(parts.lish_at, lish, 6);
  b.digits_at(parts.li_at, body.image_data.size(), 10);
  b.u32_at(header_loc + 44, base);  // RPF header: location section (big-endian)
  if (f.little_endian) {
    std::vector<uint8_t>& d = b.data();
    for (int i = 0; i < 4; ++i) d[header_loc + 44 + i] = static_cast<uint8_t>(base >> (8 * i));
  }
  if (layout) {
    layout->rpf_header = header_loc;
    layout->size = static_cast<uint32_t>(b.size());
  }
  return b.data();
}

// ---------------------------------------------------------------------------
// Tables of contents.

std::string frame_name(const Rect& r, const Frame& f) {
  if (!f.name.empty()) return f.name;
  const Product p = f.product;
  const char* series = p == Product::CADRG   ? "JN"
                       : p == Product::CIB   ? "I1"
                       : p == Product::RDTED ? "RD"
                                             : "CD";
  char t[32];
  std::snprintf(t, sizeof t, "%03d%02d01A.%s%c", f.row % 1000, f.col % 100, series,
                r.zone ? r.zone : '2');
  return t;
}

Frame placed(const Rect& r, const Frame& f) {
  Frame g = f;
  g.product = r.product;
  if (g.name.empty()) g.name = frame_name(r, f);
  const double edge = r.product == Product::CDTED ? kCdtedPosts - 1 : kFrameEdge;
  if (r.product == Product::CDTED) g.cdted_columns = cdted_columns_of(r.zone);
  const double edge_h = r.product == Product::CDTED ? g.cdted_columns : edge;
  if (g.interval_v == 0) g.interval_v = r.interval_v;
  if (g.interval_h == 0) g.interval_h = r.interval_h;
  if (g.nw_lat == 0 && g.nw_lon == 0) {
    g.nw_lat = r.nw_lat - f.row * edge * r.interval_v;
    g.nw_lon = r.nw_lon + f.col * edge_h * r.interval_h;
  }
  return g;
}

std::vector<uint8_t> toc_bytes(const Toc& toc, Layout* layout) {
  // Components: 148 subheader, 149 rectangles, 150 index subheader, 151
  // index records then path records.
  std::vector<std::string> paths;
  for (const Rect& r : toc.rects)
    if (std::find(paths.begin(), paths.end(), r.path) == paths.end()) paths.push_back(r.path);
  size_t frames = 0;
  for (const Rect& r : toc.rects) frames += r.frames.size();
  const uint32_t index_len = 33;

  Bytes c148, c149, c150, c151;
  c148.u32(0);                 // boundary rectangle table offset
  c148.u16(toc.rects.size());  // records
  c148.u16(132);               // record length
  for (const Rect& r : toc.rects) {
    const std::string type = r.product == Product::CADRG   ? "CADRG"
                             : r.product == Product::CIB   ? "CIB"
                             : r.product == Product::CDTED ? "CDTED"
                                                           : "RDTED";
    c149.text(type, 5);
    c149.text(r.compression, 5);
    c149.text(r.scale, 12);
    c149.text(std::string(1, r.zone), 1);
    c149.text(r.producer, 5);
    const double edge = r.product == Product::CDTED ? kCdtedPosts - 1 : kFrameEdge;
    const double edge_h = r.product == Product::CDTED ? cdted_columns_of(r.zone) : edge;
    double nw_lat = r.nw_lat, nw_lon = r.nw_lon;
    double se_lat = r.nw_lat - (r.frames_v * edge - r.short_south) * r.interval_v;
    double se_lon = r.nw_lon + (r.frames_h * edge_h - r.short_east) * r.interval_h;
    if (r.non_geo) {
      nw_lat = 999.0;
      nw_lon = 999.0;
      se_lat = 999.0;
      se_lon = 999.0;
    }
    c149.f64(nw_lat);
    c149.f64(nw_lon);
    c149.f64(se_lat);  // south-west
    c149.f64(nw_lon);
    c149.f64(nw_lat);  // north-east
    c149.f64(se_lon);
    c149.f64(se_lat);  // south-east
    c149.f64(se_lon);
    c149.f64(r.resol_v);
    c149.f64(r.resol_h);
    c149.f64(r.interval_v);
    c149.f64(r.interval_h);
    c149.u32(r.frames_v);
    c149.u32(r.frames_h);
  }
  c150.u8('U');            // highest classification
  c150.u32(0);             // index table offset
  c150.u32(frames);        // index records
  c150.u16(paths.size());  // path name records
  c150.u16(index_len);     // index record length
  std::vector<uint32_t> path_at;
  uint32_t at = static_cast<uint32_t>(frames * index_len);
  for (const std::string& p : paths) {
    path_at.push_back(at);
    at += 2 + static_cast<uint32_t>(p.size());
  }
  const int base = toc.one_based ? 1 : 0;
  for (size_t b = 0; b < toc.rects.size(); ++b) {
    const Rect& r = toc.rects[b];
    const size_t pi = std::find(paths.begin(), paths.end(), r.path) - paths.begin();
    for (const Frame& f : r.frames) {
      c151.u16(b + base);
      c151.u16(toc.one_based ? f.row + 1 : r.frames_v - 1 - f.row);
      c151.u16(f.col + base);
      c151.u32(path_at[pi]);
      c151.text(frame_name(r, f), 12);
      char georef[16];
      std::snprintf(georef, sizeof georef, "GR%02d%02d", f.row % 100, f.col % 100);
      c151.text(georef, 6);
      c151.raw("U");
      c151.raw("US");
      c151.raw("  ");
    }
  }
  for (const std::string& p : paths) {
    c151.u16(p.size());
    c151.raw(p);
  }

  Bytes out;
  uint32_t header_loc = 0;
  NitfParts parts;
  if (toc.nitf) {
    const std::vector<uint8_t> header = rpf_header_bytes(false, toc.file_name, "MIL-STD-2411", 0);
    nitf_file_header(out, "A.TOC", false, 0, 0, header, &parts);
    header_loc = static_cast<uint32_t>(parts.rpf_at);
    out.digits_at(parts.hl_at, out.size(), 6);
  } else {
    out.raw(rpf_header_bytes(false, toc.file_name, "MIL-STD-2411", 48));
  }
  const uint32_t loc = static_cast<uint32_t>(out.size());
  std::vector<Component> comps;
  const uint32_t loc_len = 14 + 10 * 4;
  uint32_t p = loc + loc_len;
  for (auto* c : {&c148, &c149, &c150, &c151}) {
    const int id = c == &c148 ? 148 : c == &c149 ? 149 : c == &c150 ? 150 : 151;
    comps.push_back({id, static_cast<uint32_t>(c->size()), p});
    p += static_cast<uint32_t>(c->size());
  }
  location_section(out, comps);
  for (auto* c : {&c148, &c149, &c150, &c151}) out.raw(c->data());
  if (toc.nitf) {
    out.digits_at(parts.fl_at, out.size(), 12);
    out.u32_at(header_loc + 44, loc);
  }
  if (layout) {
    layout->rpf_header = header_loc;
    layout->location = loc;
    layout->component.clear();
    for (const Component& c : comps) layout->component[c.id] = c.location;
    layout->size = static_cast<uint32_t>(out.size());
  }
  return out.data();
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  return testutil::put_file(path, bytes.data(), bytes.size(), error);
}

bool write_disc(const std::string& root, const Toc& toc, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  auto put = [error](const std::string& path, const std::vector<uint8_t>& bytes) {
    return write_file(path, bytes, error);
  };
  const std::string rpf = root + "/RPF";
  if (!testutil::make_folders(rpf, error) || !put(rpf + "/" + toc.file_name, toc_bytes(toc)))
    return false;
  for (const Rect& r : toc.rects) {
    // The rectangle's folder below RPF, without the "./" before it and the
    // separators after it ("./CADRG/ZONE2/" is CADRG/ZONE2).
    std::string dir = r.path;
    if (dir.compare(0, 2, "./") == 0) dir = dir.substr(2);
    while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    if (dir == ".") dir.clear();
    const std::string full = dir.empty() ? rpf : rpf + "/" + dir;
    if (!testutil::make_folders(full, error)) return false;
    for (const Frame& f : r.frames) {
      const Frame g = placed(r, f);
      if (!put(full + "/" + g.name, frame_bytes(g))) return false;
    }
  }
  return true;
}

std::string gdal_subdataset(const std::string& toc, const std::string& word) {
  std::string out;
  testutil::run_command("gdalinfo " + testutil::shell_quote(toc), &out);
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find("_NAME=");
    if (at != std::string::npos && line.find(word) != std::string::npos) return line.substr(at + 6);
  }
  return "";
}

Toc sample_toc(Product p, int rows, int cols, bool compressed) {
  Rect r;
  r.product = p;
  r.zone = '2';
  // CADRG 1:500K in zone 2 (pixels per 360 degrees 179712 / 90 degrees 50000
  // rounded to whole frames is not needed here: any interval works).
  r.interval_h = 360.0 / 179712.0;
  r.interval_v = 90.0 / 49152.0;
  r.nw_lat = 40.0;
  r.nw_lon = -100.0;
  r.frames_v = rows;
  r.frames_h = cols;
  switch (p) {
    case Product::CADRG:
      r.scale = "1:500K";
      r.path = "./CADRG/ZONE2/";
      break;
    case Product::CIB:
      r.scale = "10M";
      r.compression = "5:1  ";
      r.path = "./CIB/ZONE2/";
      break;
    case Product::RDTED:
      r.scale = "DTED1";
      r.compression = "NONE ";
      r.path = "./RDTED/Z2/";
      break;
    case Product::CDTED:
      r.scale = "DTED1";
      r.compression = "LJPEG";
      r.zone = '1';
      r.interval_h = r.interval_v = 1.0 / 1200.0;
      r.path = "./CDTED/Z1/";
      break;
  }
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col) {
      Frame f;
      f.product = p;
      f.row = row;
      f.col = col;
      f.compressed = compressed;
      r.frames.push_back(f);
    }
  Toc toc;
  toc.rects.push_back(r);
  return toc;
}

void code_cdted_formula(Rect* r) {
  if (r->product != Product::CDTED) return;
  for (Frame& f : r->frames) f.cdted_formula = true;
}

}  // namespace rpfw
