/*
 * Serialises described DDRs and data records into ISO 8211 bytes. ddr_bytes and record_bytes turn
 * their input into a list of Fields and hand it to build_record. build_record sizes the directory
 * entries, writes the directory and the leader, and appends the field bodies. file_bytes joins the
 * DDR and the records in order. Every count goes through count_text, which aborts the test program
 * instead of writing a value that does not fit.
 */
#include "support/iso8211_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "support/testutil.h"

namespace iso8211w {

namespace {

// digits_of(0) is 1 and digits_of(999) is 3; any negative value gives 1.
int digits_of(long value) {
  int n = 1;
  while (value >= 10) {
    value /= 10;
    ++n;
  }
  return n;
}

// Zero-padded decimal of a count the writer computed itself; a value too wide
// for its slot is a mistake in the test that asked for it.
std::string count_text(long value, int width) {
  std::string text = std::to_string(value);
  if (value < 0 || static_cast<int>(text.size()) > width) {
    std::fprintf(stderr, "iso8211w: %ld does not fit in %d digits\n", value, width);
    std::abort();
  }
  return std::string(static_cast<size_t>(width) - text.size(), '0') + text;
}

// Leader, directory and field area of one record. `ddr_leader` selects the
// DDR's leader texts in bytes 5 and 7-19.
std::string build_record(char leader_id, const std::vector<Field>& fields, EntryMap map,
                         bool zero_length, bool ddr_leader, char level,
                         const std::string& field_control_length) {
  // Bodies include their FT when terminate is set, so lengths, positions and the total all count
  // it.
  std::vector<std::string> bodies;
  long area = 0;
  for (const Field& f : fields) {
    bodies.push_back(f.terminate ? f.data + FT : f.data);
    area += static_cast<long>(bodies.back().size());
  }
  // Positions only grow, so the last field's position is the widest one; for bodies of 5, 12 and 3
  // bytes, longest is 12 and last_pos is 17, so both widths become 2.
  long longest = 0, last_pos = 0, pos = 0;
  for (const std::string& b : bodies) {
    longest = std::max(longest, static_cast<long>(b.size()));
    last_pos = pos;
    pos += static_cast<long>(b.size());
  }
  // A nonzero size set by the caller is kept as given; if it is too small, count_text aborts when
  // the entry is written.
  if (map.size_len == 0) map.size_len = digits_of(longest);
  if (map.size_pos == 0) map.size_pos = digits_of(last_pos);

  std::string directory;
  pos = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Tags are blank-padded or cut to size_tag, so every directory entry has the same width.
    std::string tag = fixed(fields[i].tag, static_cast<size_t>(map.size_tag));
    long length = static_cast<long>(bodies[i].size());
    directory += tag + count_text(length, map.size_len) + count_text(pos, map.size_pos);
    pos += length;
  }
  directory += FT;

  // The 24-byte leader plus the directory (its FT included) gives the base address of the field
  // area.
  long base = 24 + static_cast<long>(directory.size());
  long total = base + area;
  std::string leader;
  // A total above 99999 does not fit five digits, so it is written as "00000", the same as a
  // requested zero length.
  leader += (zero_length || total > 99999) ? std::string("00000") : count_text(total, 5);
  leader += ddr_leader ? level : ' ';
  leader += leader_id;
  leader += ddr_leader ? "E1 " : "   ";
  leader += ddr_leader ? fixed(field_control_length, 2) : "  ";
  leader += count_text(base, 5);
  leader += ddr_leader ? " ! " : "   ";
  // Each entry-map size occupies a single leader digit, so a size above 9 aborts here.
  leader += count_text(map.size_len, 1);
  leader += count_text(map.size_pos, 1);
  leader += '0';
  leader += count_text(map.size_tag, 1);

  std::string out = leader + directory;
  for (const std::string& b : bodies) out += b;
  return out;
}

}  // namespace

std::string field_desc_bytes(const FieldDesc& desc) {
  std::string out = desc.controls + desc.name;
  // Both UTs are written as soon as either labels or formats is non-empty, so an empty labels part
  // still leaves an empty subfield.
  if (!desc.labels.empty() || !desc.formats.empty()) out += UT + desc.labels + UT + desc.formats;
  return out + FT;
}

std::string ddr_bytes(const Ddr& ddr) {
  std::vector<Field> fields;
  for (const FieldDesc& d : ddr.fields) {
    std::string body = field_desc_bytes(d);
    body.pop_back();  // build_record appends the field terminator
    fields.push_back({d.tag, body, true});
  }
  // Raw fields follow the described ones and keep their own terminate flags.
  for (const Field& f : ddr.raw_fields) fields.push_back(f);
  return build_record('L', fields, ddr.map, ddr.zero_length, true, ddr.level,
                      ddr.field_control_length);
}

std::string record_bytes(const Record& record) {
  // Leaderless records ignore leader_id, map and zero_length; only the field bytes are emitted.
  if (record.leaderless) {
    std::string out;
    for (const Field& f : record.fields) out += f.terminate ? f.data + FT : f.data;
    return out;
  }
  return build_record(record.leader_id, record.fields, record.map, record.zero_length, false, ' ',
                      "");
}

std::string file_bytes(const Ddr& ddr, const std::vector<Record>& records) {
  std::string out = ddr_bytes(ddr);
  for (const Record& r : records) out += record_bytes(r);
  return out;
}

bool write_file(const std::string& path, const std::string& bytes, std::string* error) {
  return testutil::put_file(path, bytes, error);
}

std::string fixed(const std::string& text, size_t width) {
  if (text.size() >= width) return text.substr(0, width);
  return text + std::string(width - text.size(), ' ');
}

std::string num(long value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string sign = value < 0 ? "-" : "";
  // The sign counts toward the width, so num(-5, 4) pads to "-005"; digits wider than `width` are
  // kept whole.
  int pad = width - static_cast<int>(sign.size() + digits.size());
  return sign + std::string(pad > 0 ? static_cast<size_t>(pad) : 0, '0') + digits;
}

std::string var(const std::string& text) { return text + UT; }

}  // namespace iso8211w
