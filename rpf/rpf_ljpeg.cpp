// Lossless-JPEG elevation frames: Huffman codes, decoding tree, bit reader,
// prediction (layouts and rules in rpf_ljpeg.h).
#include "rpf/rpf_ljpeg.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/iface.h"
#include "rpf/rpf_read.h"

namespace {

// The bit reader over the coded bytes: bits from the most significant end
// of each byte; a 0xFF byte drops the stuffed byte after it.
struct bit_reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;       // next byte to fetch
  uint32_t byte = 0;   // current byte
  int32_t left = 0;    // bits of it not yet used
  bool ended = false;  // a fetch found no byte

  // The reader keeps only the pointer, so the bytes must stay alive and unchanged while it is in
  // use.
  bit_reader(const uint8_t* d, size_t n) : data(d), size(n) {}

  // The next bit (0 or 1); at the end of the data 0 with `ended` set.
  uint32_t bit() {
    // A new byte is fetched only after all 8 bits of the current one are used, so reading starts
    // at bit 7 of data[0].
    if (left == 0) {
      if (at >= size) {
        ended = true;
        return 0;
      }
      byte = data[at++];
      // When 0xFF is the last byte, this moves `at` one past `size`; the `at >= size` test above
      // still ends the data on the next fetch.
      if (byte == 0xFF) ++at;  // the stuffed 0x00
      left = 8;
    }
    --left;
    // Example: byte 0xA0 gives the bits 1,0,1,0,0,0,0,0 over eight calls.
    return (byte >> left) & 1u;
  }
  // The next n bits (1..16), first bit most significant.
  uint32_t bits(int32_t n) {
    uint32_t v = 0;
    // Example: for n = 3 over the bits 1,0,1, v is binary 101, which is 5. After the data ends,
    // the missing bits shift in as 0, so callers must check `ended`.
    for (int32_t i = 0; i < n; ++i) v = (v << 1) | bit();
    return v;
  }
};

// Result of decoding one code.
enum class symbol_read { ok, no_code, ended };

// Decodes the next code of the tree from the reader: walks from the root one
// bit at a time until a leaf.
symbol_read huff_decode_symbol(const ljpeg_tree& tree, bit_reader& in, int32_t* symbol) {
  int32_t n = 0;
  while (tree.node[n].symbol < 0) {
    // Once the data has ended, bit() gives 0, so the child just taken is not a real step; the
    // `ended` test comes before the -1 test for that reason.
    n = tree.node[n].child[in.bit()];
    if (in.ended) return symbol_read::ended;
    // A child of -1 means the bits read so far begin no code of the table.
    if (n < 0) return symbol_read::no_code;
  }
  *symbol = tree.node[n].symbol;
  return symbol_read::ok;
}

// Room for the coded data of one image: at most 32 bits a sample (a code of
// 16 bits and 16 bits of difference), every byte possibly stuffed.
size_t coded_bytes_at_most(int32_t rows, int32_t columns) {
  // For 1201 x 1201 samples this is 1,442,401 x 8 + 16 = 11,539,224 bytes. The 8 bytes a sample
  // are 4 bytes of bits, doubled for stuffing.
  return static_cast<size_t>(rows) * static_cast<size_t>(columns) * 8 + 16;
}

}  // namespace

int16_t ljpeg_make_codes(const uint8_t* counts, const uint8_t* values, int32_t nvalues,
                         uint8_t* lengths, uint16_t* codes) {
  // Symbols given no code keep length 0, which huff_build_tree skips.
  std::memset(lengths, 0, LJPEG_SYMBOLS);
  std::memset(codes, 0, LJPEG_SYMBOLS * sizeof(uint16_t));
  int32_t total = 0;
  int32_t longest = 0;
  // `longest` ends as the largest length with a nonzero count. For counts 0,2,1,0,... it is 3.
  for (int32_t l = 1; l <= LJPEG_COUNTS; ++l) {
    total += counts[l - 1];
    if (counts[l - 1] > 0) longest = l;
  }
  // nvalues must equal the sum of the counts exactly. An empty table is refused as well.
  if (total != nvalues || total > LJPEG_MAX_VALUES || total == 0) {
    iError("Huffman table of %ld codes: a table holds 1 to 16", static_cast<long>(total));
    return 0;
  }
  // Canonical codes: lengths in order, each code one above the previous,
  // shifted left when the length grows.
  uint32_t code = 0;
  int32_t current = 0;
  int32_t k = 0;
  // Example: counts 0,2,1 give the codes 00 and 01 at length 2. The next code, 2, is shifted to
  // 100 at length 3, and symbol 16 then gets 111.
  for (int32_t l = 1; l <= LJPEG_COUNTS; ++l) {
    for (int32_t i = 0; i < counts[l - 1]; ++i, ++k) {
      // The first code keeps the value 0 at whatever length it has; shifting starts only when a
      // longer length is reached.
      if (current == 0) current = l;
      while (current < l) {
        code <<= 1;
        ++current;
      }
      const uint8_t symbol = values[k];
      if (symbol >= LJPEG_SYMBOLS) {
        iError("Huffman table names category %ld; categories run from 0 to 16",
               static_cast<long>(symbol));
        return 0;
      }
      // A code that needs more than l bits means the earlier codes took all 2^l places. For
      // example, three codes of length 1 fail on the third, since code 2 is not below 2.
      if (code >= (1u << l)) {
        iError("Huffman table has more codes of %ld bits than there is room for",
               static_cast<long>(l));
        return 0;
      }
      // A symbol named twice in values keeps only its later code. A code given to symbol 16 here
      // is overwritten below.
      lengths[symbol] = static_cast<uint8_t>(l);
      codes[symbol] = static_cast<uint16_t>(code);
      ++code;
    }
  }
  // The all-ones code of the longest length is category 16.
  lengths[16] = static_cast<uint8_t>(longest);
  // For longest 3 this is 7 (binary 111). If the canonical codes already used 111, huff_build_tree
  // refuses the table when it reaches symbol 16.
  codes[16] = static_cast<uint16_t>((1u << longest) - 1);
  return 1;
}

int16_t huff_build_tree(const uint8_t* lengths, const uint16_t* codes, ljpeg_tree* tree) {
  // The build starts from a lone root with no children and no symbol, and any earlier content of
  // the tree is discarded.
  tree->count = 1;
  tree->node[0] = ljpeg_node{{-1, -1}, -1};
  // Symbols go in order 0..16, so category 16's all-ones code is checked against every other code.
  for (int32_t s = 0; s < LJPEG_SYMBOLS; ++s) {
    const int32_t length = lengths[s];
    if (length == 0) continue;
    int32_t n = 0;
    // Bits are walked from the most significant down, the order in which bit_reader delivers them.
    for (int32_t i = length - 1; i >= 0; --i) {
      // A code passing through (or ending on) another symbol's leaf, or
      // ending where longer codes go on, is not a prefix code.
      if (tree->node[n].symbol >= 0) {
        iError("Huffman table: the code of category %ld begins with another code",
               static_cast<long>(s));
        return 0;
      }
      const int32_t b = (codes[s] >> i) & 1;
      int16_t next = tree->node[n].child[b];
      if (next < 0) {
        if (tree->count >= LJPEG_MAX_NODES) {
          iError("Huffman table: too many codes");
          return 0;
        }
        // Nodes are appended in creation order, and each code adds at most `length` of them.
        next = static_cast<int16_t>(tree->count++);
        tree->node[next] = ljpeg_node{{-1, -1}, -1};
        tree->node[n].child[b] = next;
      }
      n = next;
    }
    // The code must end on a fresh node. A leaf of an earlier symbol means an equal code; a node
    // with children means this code begins a longer one.
    if (tree->node[n].symbol >= 0 || tree->node[n].child[0] >= 0 || tree->node[n].child[1] >= 0) {
      iError("Huffman table: the code of category %ld is another code or begins one",
             static_cast<long>(s));
      return 0;
    }
    tree->node[n].symbol = static_cast<int16_t>(s);
  }
  return 1;
}

void ljpeg_undo_predictor(int16_t* samples, int32_t rows, int32_t columns) {
  auto at = [&](int32_t r, int32_t c) -> int16_t& {
    return samples[static_cast<size_t>(r) * columns + c];
  };
  auto add = [](int32_t a, int32_t b) {
    // The sum is taken in 32 bits and then cut to 16, so 32767 + 1 wraps to -32768.
    return static_cast<int16_t>(static_cast<uint16_t>(a + b));
  };
  // The forward order matters: each prediction reads samples already restored. Example: row 0
  // differences 5,1,2 become 5,6,8.
  for (int32_t c = 1; c < columns; ++c) at(0, c) = add(at(0, c), at(0, c - 1));
  for (int32_t r = 1; r < rows; ++r) {
    // Continuing the example with row 1 differences -1,3,0: the first is 5-1=4, then 3+(4+6-5)=8,
    // then 0+(8+8-6)=10.
    at(r, 0) = add(at(r, 0), at(r - 1, 0));
    for (int32_t c = 1; c < columns; ++c)
      at(r, c) = add(at(r, c), at(r, c - 1) + at(r - 1, c) - at(r - 1, c - 1));
  }
}

void ljpeg_apply_predictor(int16_t* samples, int32_t rows, int32_t columns) {
  auto at = [&](int32_t r, int32_t c) -> int16_t& {
    return samples[static_cast<size_t>(r) * columns + c];
  };
  auto less = [](int32_t a, int32_t b) {
    return static_cast<int16_t>(static_cast<uint16_t>(a - b));
  };
  // From the last sample back, so that every prediction still reads samples.
  for (int32_t r = rows - 1; r >= 1; --r) {
    // Going backwards, the left, above and above-left samples lie earlier in memory and still hold
    // their original values. Example: 10 becomes 10-(8+8-6)=0.
    for (int32_t c = columns - 1; c >= 1; --c)
      at(r, c) = less(at(r, c), at(r, c - 1) + at(r - 1, c) - at(r - 1, c - 1));
    at(r, 0) = less(at(r, 0), at(r - 1, 0));
  }
  // Row 0 is done last, since every row below read it as the sample above.
  for (int32_t c = columns - 1; c >= 1; --c) at(0, c) = less(at(0, c), at(0, c - 1));
}

int16_t ljpeg_read_header(const uint8_t* data, size_t size, int32_t rows, int32_t columns,
                          size_t* offset) {
  size_t at = 0;
  // The next big-endian 16-bit number; false when the bytes end.
  auto next16 = [&](uint32_t* v) {
    // `at` never passes `size` in this function, so the subtraction cannot wrap.
    if (size - at < 2) return false;
    *v = (static_cast<uint32_t>(data[at]) << 8) | data[at + 1];
    at += 2;
    return true;
  };
  auto ended = [] {
    iError("error reading JPEG data");
    return static_cast<int16_t>(0);
  };
  uint32_t flag = 0, length = 0, height = 0, width = 0;
  if (!next16(&flag)) return ended();
  if (flag != 0xFFD8) {
    iError("This is not a JPEG image stream  flag %x", flag);
    return 0;
  }
  if (!next16(&flag)) return ended();
  if (flag != 0xFFC3) {
    iError("This is not a JPEG frame stream  flag %x", flag);
    return 0;
  }
  // The `at >= size` test guards the single precision byte read next.
  if (!next16(&length) || at >= size) return ended();
  if (data[at++] != 16) {
    iError("I only handle 16 bit images");
    return 0;
  }
  if (!next16(&height) || !next16(&width)) return ended();
  // The comparison is unsigned, so a negative rows value never matches.
  if (height != static_cast<uint32_t>(rows)) {
    iError("This is not the number of rows expected");
    return 0;
  }
  if (width != static_cast<uint32_t>(columns)) {
    iError("This is not the number of columns expected");
    return 0;
  }
  // The rest of the frame header (one component) and the scan header.
  constexpr size_t SZ_SKIPPED = 4 + 10;
  // Offset 11 plus the 14 skipped bytes gives 25. Those bytes are only required to be present, not
  // examined.
  if (size - at < SZ_SKIPPED) return ended();
  *offset = at + SZ_SKIPPED;
  return 1;
}

int16_t ljpeg_codes_to_tables(const uint8_t* lengths, const uint16_t* codes, uint8_t* counts,
                              uint8_t* values, int32_t* nvalues) {
  int32_t longest = 0;
  // Only categories 0..15 set the longest length, the length that category 16's all-ones code is
  // compared with.
  for (int32_t s = 0; s < LJPEG_SYMBOLS - 1; ++s) longest = std::max<int32_t>(longest, lengths[s]);
  struct coded {
    int32_t length;
    uint32_t code;
    int32_t symbol;
  };
  std::vector<coded> listed;
  for (int32_t s = 0; s < LJPEG_SYMBOLS; ++s) {
    const int32_t length = lengths[s];
    if (length == 0) continue;
    if (length > LJPEG_COUNTS) {
      iError("Huffman code of category %ld has %ld bits; codes have at most 16",
             static_cast<long>(s), static_cast<long>(length));
      return 0;
    }
    // The all-ones code of the longest length is category 16's place.
    if (s == LJPEG_SYMBOLS - 1 && length == longest && codes[s] == (1u << length) - 1) continue;
    listed.push_back({length, codes[s], s});
  }
  // The size check comes before anything is written. This leaves counts and values untouched on
  // failure and keeps values within LJPEG_MAX_VALUES bytes.
  if (listed.size() > static_cast<size_t>(LJPEG_MAX_VALUES)) {
    iError("Huffman table of %ld codes: a table holds 1 to 16", static_cast<long>(listed.size()));
    return 0;
  }
  // This is the order in which ljpeg_make_codes hands out canonical codes. The sort is stable, so
  // entries of equal length and code keep their symbol order.
  std::stable_sort(listed.begin(), listed.end(), [](const coded& a, const coded& b) {
    return a.length != b.length ? a.length < b.length : a.code < b.code;
  });
  std::memset(counts, 0, LJPEG_COUNTS);
  for (size_t i = 0; i < listed.size(); ++i) {
    // Lengths here are 1..16, so the index runs 0..15.
    ++counts[listed[i].length - 1];
    values[i] = static_cast<uint8_t>(listed[i].symbol);
  }
  *nvalues = static_cast<int32_t>(listed.size());
  return 1;
}

int16_t ljpeg_canonical_codes(uint8_t* lengths, uint16_t* codes) {
  uint8_t counts[LJPEG_COUNTS], values[LJPEG_MAX_VALUES];
  int32_t n = 0;
  // The round trip keeps each symbol's length and order but renumbers the codes canonically.
  if (!ljpeg_codes_to_tables(lengths, codes, counts, values, &n)) return 0;
  uint8_t made_lengths[LJPEG_SYMBOLS];
  uint16_t made_codes[LJPEG_SYMBOLS];
  if (!ljpeg_make_codes(counts, values, n, made_lengths, made_codes)) return 0;
  // The codes must still decode: category 16's all-ones code may not land on
  // another code.
  std::vector<ljpeg_tree> tree(1);
  if (!huff_build_tree(made_lengths, made_codes, &tree[0])) return 0;
  // The results are copied back only after every step succeeded, so on failure the inputs stay as
  // given.
  std::memcpy(lengths, made_lengths, sizeof made_lengths);
  std::memcpy(codes, made_codes, sizeof made_codes);
  return 1;
}

int16_t huff_decode_symbols(const ljpeg_tree* tree, const uint8_t* data, size_t size, int32_t count,
                            std::vector<uint8_t>* symbols) {
  // The output is cleared first, so after a failure it holds only the symbols this call decoded.
  symbols->clear();
  bit_reader in(data, size);
  for (int32_t i = 0; i < count; ++i) {
    int32_t symbol = 0;
    // No difference bits are skipped, so the data must hold the codes back to back.
    const symbol_read got = huff_decode_symbol(*tree, in, &symbol);
    if (got == symbol_read::ended) {
      iError("Coded data ends at symbol %ld of %ld", static_cast<long>(i),
             static_cast<long>(count));
      return 0;
    }
    if (got == symbol_read::no_code) {
      iError("error in decoding: no code at symbol %ld", static_cast<long>(i));
      return 0;
    }
    symbols->push_back(static_cast<uint8_t>(symbol));
  }
  return 1;
}

int16_t ljpeg_decode_tile(int16_t* samples, int32_t rows, int32_t columns, const uint8_t* data,
                          size_t size, const uint8_t* counts, const uint8_t* values,
                          int32_t nvalues) {
  uint8_t lengths[LJPEG_SYMBOLS];
  uint16_t codes[LJPEG_SYMBOLS];
  // The table is turned into codes and a tree before any sample is written.
  if (!ljpeg_make_codes(counts, values, nvalues, lengths, codes)) return 0;
  std::vector<ljpeg_tree> holder(1);
  ljpeg_tree& tree = holder[0];
  if (!huff_build_tree(lengths, codes, &tree)) return 0;

  bit_reader in(data, size);
  // Differences are stored row by row in `samples`, which is then turned into values in place.
  int16_t* out = samples;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      int32_t category = 0;
      const symbol_read got = huff_decode_symbol(tree, in, &category);
      if (got == symbol_read::ended) {
        iError("Coded elevation data ends at row %ld, column %ld of %ld x %ld samples",
               static_cast<long>(r), static_cast<long>(c), static_cast<long>(rows),
               static_cast<long>(columns));
        return 0;
      }
      if (got == symbol_read::no_code) {
        iError("error in decoding: no code at row %ld, column %ld", static_cast<long>(r),
               static_cast<long>(c));
        return 0;
      }
      int32_t difference = 0;
      // Category 0 reads no bits, and its difference is 0.
      if (category > 0) {
        const uint32_t v = in.bits(category);
        // Example for c = 3: v = 5 (101) has its top bit set and stays 5; v = 2 (010) gives 2-7 =
        // -5. For category 16, v = 0x8000 gives 32768, which is stored wrapped as -32768.
        difference = (v >> (category - 1)) & 1u ? static_cast<int32_t>(v)
                                                : static_cast<int32_t>(v) - ((1 << category) - 1);
      }
      // The difference bits can run past the data even after the code itself decoded.
      if (in.ended) {
        iError("Coded elevation data ends at row %ld, column %ld of %ld x %ld samples",
               static_cast<long>(r), static_cast<long>(c), static_cast<long>(rows),
               static_cast<long>(columns));
        return 0;
      }
      *out++ = static_cast<int16_t>(static_cast<uint16_t>(difference));
    }
  }
  // The prediction is undone only after every difference is in, since each sample needs its
  // restored neighbours.
  ljpeg_undo_predictor(samples, rows, columns);
  return 1;
}

int16_t get_rpf_jpeg_table(const rpf_frame_file* frame, uint8_t* counts, int32_t* nvalues,
                           uint8_t* values) {
  *nvalues = 0;
  rpf_file file;
  if (!rpf_open_frame(&file, frame->entry.directory, frame->entry.filename)) return 0;
  // A negative huffman_loc gives no table. The 16 counts are the first bytes at that offset.
  if (frame->huffman_loc < 0 || !rpf_read(&file, frame->huffman_loc, counts, LJPEG_COUNTS))
    return 0;
  int32_t total = 0;
  for (int32_t i = 0; i < LJPEG_COUNTS; ++i) total += counts[i];
  // This check comes before values is read, since its buffer holds LJPEG_MAX_VALUES bytes while 16
  // counts can add up to 4080.
  if (total > LJPEG_MAX_VALUES) {
    iError("Huffman table of frame file %s has %ld codes; a table holds at most 16",
           file.path.c_str(), static_cast<long>(total));
    return 0;
  }
  // The symbol values follow right after the 16 counts.
  if (!rpf_read(&file, static_cast<int64_t>(frame->huffman_loc) + LJPEG_COUNTS, values,
                static_cast<size_t>(total)))
    return 0;
  *nvalues = total;
  return 1;
}

int16_t get_rpf_jpeg_tile(const rpf_frame_file* frame, const uint8_t* counts, const uint8_t* values,
                          int32_t nvalues, int16_t* samples) {
  // A null directory prints as an empty string in the message.
  const char* dir = frame->entry.directory ? frame->entry.directory : "";
  if (frame->img.output_cols != static_cast<uint32_t>(RPF_CDTED_POSTS) ||
      frame->img.output_rows != static_cast<uint32_t>(RPF_CDTED_POSTS)) {
    iError("Frame file %s%s holds %lu x %lu elevations, not 1201 x 1201", dir,
           frame->entry.filename, static_cast<unsigned long>(frame->img.output_cols),
           static_cast<unsigned long>(frame->img.output_rows));
    return 0;
  }
  rpf_file file;
  if (!rpf_open_frame(&file, frame->entry.directory, frame->entry.filename)) return 0;
  // loc_data must lie inside the file, so the size below is at least 1.
  if (frame->loc_data < 0 || frame->loc_data >= file.size) {
    iError("Frame file %s holds no coded elevations", file.path.c_str());
    return 0;
  }
  // The coded data runs from the spatial data subsection, at most as far as
  // a whole image can take.
  const size_t size = static_cast<size_t>(std::min<int64_t>(
      file.size - frame->loc_data,
      static_cast<int64_t>(coded_bytes_at_most(RPF_CDTED_POSTS, RPF_CDTED_POSTS))));
  // The buffer holds at most 11,539,224 bytes and less when the file ends sooner; the bit reader
  // reports the end of data when the codes need more.
  std::vector<uint8_t> data(size);
  if (!rpf_read(&file, frame->loc_data, data.data(), size)) return 0;
  if (!ljpeg_decode_tile(samples, RPF_CDTED_POSTS, RPF_CDTED_POSTS, data.data(), size, counts,
                         values, nvalues)) {
    iError("Frame file %s: its elevations cannot be decoded", file.path.c_str());
    return 0;
  }
  return 1;
}
