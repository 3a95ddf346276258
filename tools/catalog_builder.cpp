// Builds the deep-sky data files installed with the program from a copy of the OpenNGC
// catalogue: the object file, the supplement (OpenNGC's addendum and common names it lacks)
// and the nebula outlines. The output depends only on the input, so a second run gives the
// same bytes.
//
//   corvane_catalog_builder <openngc folder> <output folder> [--commit <source commit>]
//
// The source commit is written into a "#" line of each file; without --commit it is read
// from the folder's SOURCE.txt.

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "domain/reference/catalog.hpp"
#include "domain/reference/target_names.hpp"
#include "platform/fs.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace fs = std::filesystem;
using namespace corvane;

namespace {

// Written as the last column of an object row. The rank follows the main name, so an NGC object
// with a Messier number gets 0, not 1.
constexpr int RANK_MESSIER = 0, RANK_NGC = 1, RANK_IC = 2, RANK_OTHER = 3;

// Designations kept as aliases: the catalogues a capture program's OBJECT header names.
const std::set<std::string> ALIAS_PREFIXES{"M", "NGC", "IC",  "LBN", "LDN", "Sh2", "Abell",
                                           "B", "Cr",  "Mel", "UGC", "PGC", "vdB", "Caldwell"};

// The common name a person knows an object by, put first where OpenNGC lists another first.
const std::vector<std::pair<std::string, std::string>> PREFERRED_NAMES{
    {"M 42", "Orion Nebula"},         {"M 17", "Omega Nebula"},         {"M 76", "Little Dumbbell Nebula"},
    {"M 11", "Wild Duck Cluster"},    {"NGC 2070", "Tarantula Nebula"}, {"NGC 2237", "Rosette Nebula"},
    {"NGC 6302", "Butterfly Nebula"},
};

// Well-known common names OpenNGC lacks, written as "names" rows of the supplement.
const std::vector<std::pair<std::string, std::vector<std::string>>> SUPPLEMENT_NAMES{
    {"M 101", {"Pinwheel Galaxy"}},
    {"M 44", {"Beehive Cluster"}},
    {"IC 1396", {"Elephant's Trunk Nebula"}},
    {"IC 1805", {"Heart Nebula"}},
    {"IC 1848", {"Soul Nebula"}},
    {"NGC 281", {"Pacman Nebula"}},
    {"NGC 7380", {"Wizard Nebula"}},
    {"NGC 2024", {"Flame Nebula"}},
    {"IC 443", {"Jellyfish Nebula"}},
    {"IC 410", {"Tadpoles Nebula"}},
    {"IC 2177", {"Seagull Nebula"}},
    {"NGC 2359", {"Thor's Helmet"}},
    {"IC 1795", {"Fish Head Nebula"}},
    {"NGC 6334", {"Cat's Paw Nebula"}},
    {"IC 2944", {"Running Chicken Nebula"}},
    {"IC 4628", {"Prawn Nebula"}},
    {"IC 63", {"Ghost of Cassiopeia"}},
    {"NGC 2264", {"Cone Nebula"}},
    {"NGC 253", {"Sculptor Galaxy"}},
    {"NGC 104", {"47 Tucanae"}},
    {"NGC 3628", {"Hamburger Galaxy"}},
    {"NGC 5907", {"Splinter Galaxy"}},
    {"NGC 6960", {"Witch's Broom Nebula"}},
    {"NGC 6992", {"Veil Nebula"}},
};

// Outline files named after something other than an object's designation.
const std::map<std::string, std::string> OUTLINE_OBJECTS{{"LMC", "ESO056-115"}, {"C9", "C009"}};

// The order is shared with object_line, which fills all 14 columns, and with the "names" rows in
// run, which fill the first three by index. A change here has to be made in those places too.
const char* const OBJECT_COLUMNS[] = {"kind", "name",         "names",        "aliases", "type",  "ra_deg",  "dec_deg",
                                      "mag",  "major_arcmin", "minor_arcmin", "pa_deg",  "const", "catalog", "rank"};

[[noreturn]] void fail(const std::string& message) { throw RuntimeError(message); }

// One catalogue row on its way to the output. Numbers stay as text: ra and dec are in degrees once
// read_objects has converted them, and an empty magnitude, size or angle means the source gives
// none.
struct Object {
  std::string raw;   // OpenNGC's own name ("NGC0224")
  std::string name;  // main designation
  std::vector<std::string> names, aliases;
  std::string type, ra, dec, mag, major, minor, pa, constellation, label;
  int rank = RANK_OTHER;
  bool supplement = false;
};

std::string trim(std::string_view s) { return strip(s); }

// "0224" becomes "224". Text of zeros only, or empty text, becomes "0".
std::string without_zeros(std::string_view digits) {
  const size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

// The canonical form of a designation the target-name rule knows, or absent.
std::optional<std::string> known_designation(std::string_view text) {
  const std::string n = target_names::normalise_target_name(text);
  const size_t blank = n.find(' ');
  // The part before the first blank must be a catalogue of ALIAS_PREFIXES and the part after it
  // digits with at most one capital letter: "NGC 224A" passes, "NGC 224NW" does not.
  if (blank == std::string::npos || !ALIAS_PREFIXES.count(n.substr(0, blank))) return std::nullopt;
  static const std::regex shape("[0-9]+[A-Z]?");
  if (!std::regex_match(n.substr(blank + 1), shape)) return std::nullopt;
  return n;
}

// OpenNGC's own object names ("NGC0224", "IC0001 NED01", "NGC1234NW", "C009", "Cl399",
// "ESO056-115") as designations ("NGC 224", "IC 1 NED01", "NGC 1234NW", "Caldwell 9",
// "Cr 399", "ESO 056-115").
std::string designation_of(std::string_view raw) {
  static const std::regex parts("([A-Za-z]+)([0-9]+)(.*)");
  std::cmatch m;
  // A named copy, since the match results point into it and a string_view need not end in a null
  // character.
  const std::string text(raw);
  if (!std::regex_match(text.c_str(), m, parts)) {
    static const std::regex lead("([A-Za-z]+)(.*)");
    // Reached when no digit follows the leading letters. A name of letters only, such as "LMC",
    // leaves the second group empty and is returned unchanged.
    if (std::regex_match(text.c_str(), m, lead) && m[2].length() > 0) return m[1].str() + " " + m[2].str();
    return text;
  }
  std::string prefix = m[1].str();
  const std::string number = m[2].str();
  const std::string rest = m[3].str();
  if (prefix == "C") return "Caldwell " + without_zeros(number) + rest;
  // ALIAS_PREFIXES holds "Cr" and not "Cl". alias_of makes the same change, so both routes give
  // one spelling.
  if (prefix == "Cl") prefix = "Cr";
  // Only prefix and number are tested, because a suffix would fail the shape check; it is put back
  // afterwards, so "NGC1234NW" becomes "NGC 1234" and then "NGC 1234NW".
  if (auto known = known_designation(prefix + number)) return *known + rest;
  if (!rest.empty() && rest.front() != ' ' && !std::regex_match(rest, std::regex("[A-Za-z]+"))) {
    return prefix + " " + number + rest;  // "ESO056-115": the number is not a plain one
  }
  return prefix + " " + without_zeros(number) + rest;
}

// Cross identifications as OpenNGC writes them ("PGC 002557", "SH 2-155", "Cl 050", "C 092"),
// kept when they name a catalogue of ALIAS_PREFIXES.
std::optional<std::string> alias_of(std::string_view identifier) {
  const std::string text = trim(identifier);
  std::smatch m;
  static const std::regex sharpless("SH 2-([0-9]+)");
  static const std::regex collinder("Cl ([0-9]+)");
  static const std::regex caldwell("C ([0-9]+)");
  // The first three forms are rewritten to the spelling designation_of also yields, so that
  // add_unique can recognise repeats: "SH 2-155" is looked up as "Sh2 155" and "C 092" becomes
  // "Caldwell 92". Anything else has to pass known_designation as it stands.
  if (std::regex_match(text, m, sharpless)) return known_designation("Sh2 " + m[1].str());
  if (std::regex_match(text, m, collinder)) return known_designation("Cr " + m[1].str());
  if (std::regex_match(text, m, caldwell)) return "Caldwell " + without_zeros(m[1].str());
  return known_designation(text);
}

// The blank in each prefix matters: without it "Mel 22" would count as a Messier object.
int rank_of(const std::string& name) {
  if (starts_with(name, "M ")) return RANK_MESSIER;
  if (starts_with(name, "NGC ")) return RANK_NGC;
  if (starts_with(name, "IC ")) return RANK_IC;
  return RANK_OTHER;
}

// Reads "a:b:c" as a + b/60 + c/3600 in the unit of its first part. The sign is taken off first
// and applied to the sum, so "-00:30:00" gives -0.5; read as part of the first number, the sign of
// "-00" would be lost.
double sexagesimal(std::string_view text, const std::string& what) {
  const std::string t = trim(text);
  const bool negative = !t.empty() && t.front() == '-';
  // The condition serves as the start offset: 1 skips a sign, 0 keeps the text whole, including
  // when it is empty.
  const auto parts = split(std::string_view(t).substr(!t.empty() && (t.front() == '-' || t.front() == '+')), ":");
  if (parts.size() != 3) fail("not a sexagesimal value for " + what + ": '" + t + "'");
  double value = 0, scale = 1;
  for (const auto& p : parts) {
    const auto v = parse_double(p);
    if (!v) fail("not a sexagesimal value for " + what + ": '" + t + "'");
    value += *v / scale;
    scale *= 60;
  }
  return negative ? -value : value;
}

// Six decimals of a degree are 0.0036 arcseconds, and the fixed width keeps the output bytes the
// same from run to run.
std::string fixed6(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

// A source number kept as written, once it is known to read as one.
std::string number_text(std::string_view text, const std::string& what) {
  const std::string t = trim(text);
  if (!t.empty() && !parse_double(t)) fail("not a number for " + what + ": '" + t + "'");
  return t;
}

// Keeps the order in which values first arrive and ignores empty ones, so callers can pass blank
// cells without a check. The comparison is exact, including case.
void add_unique(std::vector<std::string>& list, const std::string& value) {
  if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// "a, b,,a" gives "a" and "b": blanks are trimmed, and empty parts and repeats are left out.
std::vector<std::string> comma_list(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& part : split(text, ",")) add_unique(out, trim(part));
  return out;
}

// Gives access to table cells by column name, so the order of columns in the source does not
// matter. It holds a reference to the table, and the views from get point into the table's rows,
// so the table must outlive both.
class Source {
 public:
  Source(const catalog::Table& table, std::string file) : table_(table), file_(std::move(file)) {
    for (size_t i = 0; i < table.columns.size(); ++i) columns_[table.columns[i]] = i;
  }
  std::string_view get(size_t row, const std::string& column) const {
    const auto it = columns_.find(column);
    // A column missing from the header stops the build, since reading it as empty would silently
    // lose data for every row.
    if (it == columns_.end()) fail(file_ + ": no column '" + column + "'");
    const auto& r = table_.rows[row];
    // A row shorter than the header reads as empty in its missing last cells.
    return it->second < r.size() ? std::string_view(r[it->second]) : std::string_view();
  }
  size_t size() const { return table_.rows.size(); }
  std::string where(size_t row) const { return file_ + ", line " + std::to_string(table_.lines[row]); }

 private:
  const catalog::Table& table_;
  std::string file_;
  std::unordered_map<std::string, size_t> columns_;
};

// A "Dup" row, set aside by read_objects until both source files are read, because the object it
// repeats may come later or in the other file.
struct Duplicate {
  std::string raw, messier, ngc, ic;
};

// The state that the steps of run pass along. The maps hold positions in objects, which stay valid
// as the vector grows but would break if objects were removed or reordered. by_name knows main
// names only, not aliases, and the keys of by_messier have no leading zeros.
struct Build {
  std::vector<Object> objects;
  std::unordered_map<std::string, size_t> by_raw, by_name, by_messier;
  std::unordered_map<std::string, std::string> dup_master;  // raw name of a duplicate -> raw master
  std::vector<std::string> dropped;
};

// Turns a cross reference into the form of the source's own names, so that it can be looked up in
// by_raw: with prefix "NGC", "651" becomes "NGC0651" and "3058 NED02" becomes "NGC3058 NED02".
// Numbers of four or more digits keep their length.
std::string padded_raw(const std::string& prefix, std::string_view ref) {
  // "0651" or "3058 NED02" or "1530A": digits padded to four, any suffix kept.
  std::string digits, rest;
  size_t i = 0;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') digits += ref[i++];
  rest = std::string(ref.substr(i));
  while (digits.size() < 4) digits.insert(digits.begin(), '0');
  return prefix + digits + rest;
}

// Adds one source file to the build and can be called for several files in turn. Each row goes one
// of three ways: non-existent objects and those without a position are dropped, duplicates are set
// aside for fold_duplicates, and the rest become objects.
void read_objects(Build& b, const fs::path& csv, bool supplement, const std::string& label,
                  std::vector<Duplicate>& duplicates) {
  const std::string file = csv.filename().string();
  const auto table = catalog::parse_table(platform::read_file(csv), ';', file);
  const Source s(table, file);
  for (size_t r = 0; r < s.size(); ++r) {
    const std::string raw = trim(s.get(r, "Name"));
    const std::string type = trim(s.get(r, "Type"));
    const std::string messier = trim(s.get(r, "M"));
    if (type == "NonEx") {
      b.dropped.push_back(raw);
      continue;
    }
    if (type == "Dup") {
      duplicates.push_back({raw, messier, trim(s.get(r, "NGC")), trim(s.get(r, "IC"))});
      continue;
    }
    Object o;
    o.raw = raw;
    o.supplement = supplement;
    const std::string own = designation_of(raw);
    // With "031" in column M, the row "NGC0224" gets the main name "M 31", and its own designation
    // "NGC 224" becomes the first alias.
    o.name = messier.empty() ? own : "M " + without_zeros(messier);
    if (!messier.empty()) add_unique(o.aliases, own);
    if (const auto ngc = trim(s.get(r, "NGC")); !ngc.empty())
      add_unique(o.aliases, designation_of(padded_raw("NGC", ngc)));
    if (const auto ic = trim(s.get(r, "IC")); !ic.empty()) add_unique(o.aliases, designation_of(padded_raw("IC", ic)));
    for (const auto& id : comma_list(s.get(r, "Identifiers"))) {
      // Identifiers from catalogues outside ALIAS_PREFIXES yield nothing here and are left out
      // without a message.
      if (auto alias = alias_of(id)) add_unique(o.aliases, *alias);
    }
    o.names = comma_list(s.get(r, "Common names"));
    o.type = type;
    const auto ra = s.get(r, "RA"), dec = s.get(r, "Dec");
    // Tested before the conversion, which would stop the whole build on an empty value. A missing
    // position costs only this row, while a malformed one is an error.
    if (trim(ra).empty() || trim(dec).empty()) {
      std::cerr << s.where(r) << ": " << raw << " has no position; left out\n";
      b.dropped.push_back(raw);
      continue;
    }
    // Right ascension is given in hours, 15 degrees each: "00:42:44.3" is 0.712306 hours and
    // becomes "10.684583".
    o.ra = fixed6(sexagesimal(ra, s.where(r) + " RA") * 15.0);
    o.dec = fixed6(sexagesimal(dec, s.where(r) + " Dec"));
    o.mag = number_text(s.get(r, "V-Mag"), s.where(r) + " V-Mag");
    // The B magnitude stands in where no V magnitude is given; the output does not tell which one
    // was used.
    if (o.mag.empty()) o.mag = number_text(s.get(r, "B-Mag"), s.where(r) + " B-Mag");
    o.major = number_text(s.get(r, "MajAx"), s.where(r) + " MajAx");
    o.minor = number_text(s.get(r, "MinAx"), s.where(r) + " MinAx");
    o.pa = number_text(s.get(r, "PosAng"), s.where(r) + " PosAng");
    o.constellation = trim(s.get(r, "Const"));
    o.label = label;
    o.rank = rank_of(o.name);
    // Main names must be unique across both files, because by_name holds one position per name and
    // the outlines refer to objects by it. Two rows with the same Messier number also stop here.
    if (b.by_name.count(o.name)) fail(s.where(r) + ": the main name " + o.name + " is taken already");
    // The size before the push_back below is the position the new object will take.
    b.by_raw[raw] = b.objects.size();
    b.by_name[o.name] = b.objects.size();
    if (!messier.empty()) b.by_messier[without_zeros(messier)] = b.objects.size();
    // Comes last because o is empty of its names after the move, and the map entries above still
    // need them.
    b.objects.push_back(std::move(o));
  }
}

// Duplicates and non-existent rows are folded into their object's aliases or dropped.
void fold_duplicates(Build& b, const std::vector<Duplicate>& duplicates) {
  for (const auto& d : duplicates) {
    std::optional<size_t> master;
    // A Messier number decides alone when there is one; otherwise the NGC number comes before the
    // IC number. If the object looked for is not found, the row is reported and dropped, with no
    // second attempt through another column.
    if (!d.messier.empty()) {
      if (auto it = b.by_messier.find(without_zeros(d.messier)); it != b.by_messier.end()) master = it->second;
    } else {
      const std::string raw = !d.ngc.empty() ? padded_raw("NGC", d.ngc) : padded_raw("IC", d.ic);
      if (auto it = b.by_raw.find(raw); it != b.by_raw.end()) master = it->second;
    }
    if (!master) {
      std::cerr << d.raw << ": duplicate of an object that is not in the catalogue; left out\n";
      b.dropped.push_back(d.raw);
      continue;
    }
    Object& o = b.objects[*master];
    const std::string alias = designation_of(d.raw);
    if (alias != o.name) add_unique(o.aliases, alias);
    // Lets outline_owner get from the duplicate's raw name to the object that absorbed it.
    b.dup_master[d.raw] = o.raw;
  }
  // read_objects adds aliases without comparing them with the main name, so an identifier that
  // repeats it is removed here.
  for (auto& o : b.objects) {
    o.aliases.erase(std::remove(o.aliases.begin(), o.aliases.end(), o.name), o.aliases.end());
  }
}

// Has to run before run compares SUPPLEMENT_NAMES with each object's names, so that the comparison
// sees the final lists.
void apply_preferred_names(Build& b) {
  for (const auto& [name, first] : PREFERRED_NAMES) {
    const auto it = b.by_name.find(name);
    if (it == b.by_name.end()) {
      std::cerr << "preferred name for an object that is not in the catalogue: " << name << "\n";
      continue;
    }
    auto& names = b.objects[it->second].names;
    // Any spelling of the name that differs only in case goes first, so the insertion below leaves
    // it once, in front, as PREFERRED_NAMES spells it. A name the source lacks is added all the
    // same.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::string& n) { return ascii_lower(n) == ascii_lower(first); }),
                names.end());
    names.insert(names.begin(), first);
  }
}

// Quotes a field only if it holds a tab, a line break or a quote, and doubles the quotes inside:
// a"b is written as "a""b". Other values are written as they are.
std::string tsv_field(const std::string& value) {
  if (value.find_first_of("\t\r\n\"") == std::string::npos) return value;
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string tsv_line(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += '\t';
    line += tsv_field(fields[i]);
  }
  return line + "\n";
}

// A '|' inside a name could not be told from the separator, so the build stops instead of writing
// a list that would split wrongly.
std::string bar_join(const std::vector<std::string>& parts) {
  for (const auto& p : parts) {
    if (p.find('|') != std::string::npos) fail("a name holds '|': " + p);
  }
  return join(parts, "|");
}

std::string object_line(const Object& o) {
  return tsv_line({"object", o.name, bar_join(o.names), bar_join(o.aliases), o.type, o.ra, o.dec, o.mag, o.major,
                   o.minor, o.pa, o.constellation, o.label, std::to_string(o.rank)});
}

// Holds no date or path, only the subject and the commit, so that equal input gives equal text.
std::string header(const std::string& what, const std::string& commit) {
  return "# CORVANE deep-sky data: " + what +
         "\n"
         "# Derived from the OpenNGC catalogue (https://github.com/mattiaverga/OpenNGC), commit " +
         commit +
         "\n"
         "# Licensed CC-BY-SA-4.0: see OPENNGC_NOTICE.txt and OPENNGC_LICENSE.txt beside this file.\n"
         "# Built by tools/catalog_builder.cpp; regenerate rather than edit.\n";
}

// gzip with a fixed header (no name, no time, unknown system), so equal text gives equal bytes.
void write_gzip(const fs::path& path, const std::string& text) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own.
  if (deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) fail("cannot start compression");
  gz_header h{};
  h.os = 255;
  // zlib keeps the pointer and reads the header during deflate, so h has to live until the loop is
  // done.
  deflateSetHeader(&zs, &h);
  std::string out;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  // The whole text is handed over in one go, so its size has to fit in a uInt.
  zs.avail_in = static_cast<uInt>(text.size());
  char buf[65536];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    // With all input present, Z_OK means the buffer filled up and more output is waiting;
    // Z_STREAM_END ends the loop as a success and any other code as a failure.
    rc = deflate(&zs, Z_FINISH);
    out.append(buf, sizeof buf - zs.avail_out);
  } while (rc == Z_OK);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) fail("compression failed for " + path.string());
  // The data goes to a ".part" file that is renamed once complete, so a failed write leaves an
  // earlier output file as it was.
  const fs::path temp = path.string() + ".part";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) fail("cannot write " + temp.string());
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose can report an error that fwrite did not, as buffered data is flushed then. It is tested
  // first so that the file is closed even after a short write.
  if (std::fclose(f) != 0 || !ok) fail("cannot write " + temp.string());
  fs::rename(temp, path);
}

// One closed outline. Each point is "ra,dec" in the source's own digits, and the closing point is
// not repeated at the end.
struct Ring {
  std::string name;
  int level = 0;
  std::vector<std::string> points;
};

std::vector<Ring> read_rings(const fs::path& file) {
  // Each ring: a first point "ra dec 0 <level> <name>", points "ra dec 2", a last point
  // "ra dec 1" that repeats the first.
  const std::string text = platform::read_file(file);
  std::vector<Ring> rings;
  std::optional<Ring> ring;
  size_t line_no = 0;
  // Splitting at a separator keeps empty parts, so blank lines are counted and the line numbers in
  // messages match the file.
  for (const auto& line : split(text, "\n")) {
    ++line_no;
    const auto f = split(std::string_view(line));
    if (f.empty()) continue;
    const std::string where = file.filename().string() + ", line " + std::to_string(line_no);
    if (f.size() < 3 || !parse_double(f[0]) || !parse_double(f[1])) fail(where + ": not an outline point");
    const std::string point = f[0] + "," + f[1];
    if (f[2] == "0") {
      // An open ring is one whose last point has not been read yet; only one can be open at a
      // time.
      if (ring || f.size() != 5) fail(where + ": a ring starts inside another or has no name");
      const auto level = parse_int(f[3]);
      if (!level || *level < 1 || *level > 3) fail(where + ": level out of range");
      // The name is cut before "_lv", so "NGC0281_lv1" gives "NGC0281". Without that mark find
      // returns npos and substr keeps the whole name.
      ring = Ring{f[4].substr(0, f[4].find("_lv")), static_cast<int>(*level), {point}};
    } else if (f[2] == "2" && ring) {
      ring->points.push_back(point);
    } else if (f[2] == "1" && ring) {
      // The closing point normally repeats the first and is not stored again; one that differs is
      // kept as a point of its own. The count below is therefore of stored points, and a triangle
      // is the smallest ring accepted.
      if (point != ring->points.front()) ring->points.push_back(point);
      if (ring->points.size() < 3) fail(where + ": a ring of fewer than three points");
      rings.push_back(std::move(*ring));
      // Moving from the optional does not empty it, so without the reset the next ring would seem
      // to start inside this one.
      ring.reset();
    } else {
      fail(where + ": unexpected point code '" + f[2] + "'");
    }
  }
  if (ring) fail(file.filename().string() + ": the last ring is not closed");
  return rings;
}

// The main name an outline file's object name stands for, or absent.
std::optional<std::string> outline_owner(const Build& b, const std::string& file_name) {
  // The first two steps only replace the raw name, so a file name from OUTLINE_OBJECTS can go on
  // to be resolved as a duplicate. After that the raw name is tried, then the main name, and last
  // the aliases, where the first object in reading order wins.
  std::string raw = file_name;
  if (auto it = OUTLINE_OBJECTS.find(raw); it != OUTLINE_OBJECTS.end()) raw = it->second;
  if (auto it = b.dup_master.find(raw); it != b.dup_master.end()) raw = it->second;
  if (auto it = b.by_raw.find(raw); it != b.by_raw.end()) return b.objects[it->second].name;
  const std::string designation = designation_of(raw);
  if (auto it = b.by_name.find(designation); it != b.by_name.end()) return b.objects[it->second].name;
  for (const auto& o : b.objects) {
    if (std::find(o.aliases.begin(), o.aliases.end(), designation) != o.aliases.end()) return o.name;
  }
  return std::nullopt;
}

std::string source_commit(const fs::path& folder, const std::optional<std::string>& given) {
  std::string commit;
  // A commit given by the caller is used even if malformed, without falling back to SOURCE.txt;
  // the check at the end then refuses it. If the note holds no commit, the text stays empty and
  // fails the same check.
  if (given) {
    commit = *given;
  } else {
    const std::string note = platform::read_file(folder / "SOURCE.txt");
    std::smatch m;
    if (std::regex_search(note, m, std::regex("commit ([0-9a-f]{40})"))) commit = m[1].str();
  }
  if (!std::regex_match(commit, std::regex("[0-9a-f]{40}"))) fail("no 40-digit source commit (give --commit)");
  return commit;
}

int run(const fs::path& source, const fs::path& out, const std::optional<std::string>& commit_arg) {
  const std::string commit = source_commit(source, commit_arg);
  Build b;
  std::vector<Duplicate> duplicates;
  // Both files are read before duplicates are folded, and folding comes before the outlines, which
  // need dup_master and the final aliases.
  read_objects(b, source / "database_files" / "NGC.csv", false, "OpenNGC", duplicates);
  read_objects(b, source / "database_files" / "addendum.csv", true, "OpenNGC addendum", duplicates);
  fold_duplicates(b, duplicates);
  apply_preferred_names(b);

  std::string main_text = header("objects of the NGC and IC catalogues", commit) +
                          tsv_line({std::begin(OBJECT_COLUMNS), std::end(OBJECT_COLUMNS)});
  std::string supplement_text = header("further objects and common names", commit) +
                                tsv_line({std::begin(OBJECT_COLUMNS), std::end(OBJECT_COLUMNS)});
  size_t main_count = 0, supplement_count = 0, names_rows = 0;
  for (const auto& o : b.objects) {
    (o.supplement ? supplement_text : main_text) += object_line(o);
    ++(o.supplement ? supplement_count : main_count);
  }
  // Names are compared exactly, case included, and only those the object lacks are written. An
  // object that is not found by its main name is reported and skipped.
  for (const auto& [name, extra] : SUPPLEMENT_NAMES) {
    const auto it = b.by_name.find(name);
    if (it == b.by_name.end()) {
      std::cerr << "common names for an object that is not in the catalogue: " << name << "\n";
      continue;
    }
    std::vector<std::string> missing;
    for (const auto& n : extra) {
      const auto& own = b.objects[it->second].names;
      if (std::find(own.begin(), own.end(), n) == own.end()) missing.push_back(n);
    }
    if (missing.empty()) continue;
    // As wide as the column line, with the cells after the first three left empty.
    std::vector<std::string> row(std::size(OBJECT_COLUMNS));
    row[0] = "names";
    row[1] = name;
    row[2] = bar_join(missing);
    supplement_text += tsv_line(row);
    ++names_rows;
  }

  std::vector<Ring> rings = read_rings(source / "outlines" / "outlines_catgen.dat");
  // A set, so a name with several rings is reported once and in sorted order.
  std::set<std::string> unowned;
  std::vector<Ring> owned;
  for (auto& ring : rings) {
    if (auto owner = outline_owner(b, ring.name)) {
      // The file's name gives way to the object's main name, so rings from differently named
      // outlines of one object come together in the sort.
      ring.name = *owner;
      owned.push_back(std::move(ring));
    } else {
      unowned.insert(ring.name);
    }
  }
  // Stable, so that rings of the same object and level keep their order in the source and the
  // output stays reproducible.
  std::stable_sort(owned.begin(), owned.end(),
                   [](const Ring& x, const Ring& y) { return x.name != y.name ? x.name < y.name : x.level < y.level; });
  std::string outline_text =
      header("nebula outlines, levels 1 (widest) to 3 (tightest)", commit) + tsv_line({"name", "level", "points"});
  for (const auto& ring : owned)
    outline_text += tsv_line({ring.name, std::to_string(ring.level), join(ring.points, ";")});

  // The source has been read and checked in full by now, so an error in it ends the build before
  // the output folder is touched.
  fs::create_directories(out);
  write_gzip(out / catalog::CATALOG_FILES[0], main_text);
  write_gzip(out / catalog::CATALOG_FILES[1], supplement_text);
  write_gzip(out / catalog::OUTLINES_FILE, outline_text);

  // Read back exactly as the program will.
  const auto loaded = catalog::read_catalog({out / catalog::CATALOG_FILES[0], out / catalog::CATALOG_FILES[1]});
  const auto outlines = catalog::read_outlines(out / catalog::OUTLINES_FILE);
  std::cout << "objects: " << main_count << " + " << supplement_count << " (supplement), " << names_rows
            << " rows of common names; loaded " << loaded.size() << "\n"
            << "outlines: " << owned.size() << " rings of " << outlines.size() << " objects\n"
            << "left out: " << b.dropped.size() << " rows; outlines of no catalogue object:";
  for (const auto& name : unowned) std::cout << " " << name;
  std::cout << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<std::string> commit;
  std::vector<std::string> paths;
  for (size_t i = 0; i < args.size(); ++i) {
    // A "--commit" with nothing after it is taken as a path; after two folders that makes three
    // paths, and the usage text is shown.
    if (args[i] == "--commit" && i + 1 < args.size()) {
      commit = args[++i];
    } else {
      paths.push_back(args[i]);
    }
  }
  if (paths.size() != 2) {
    std::cerr << "usage: corvane_catalog_builder <openngc folder> <output folder> [--commit <sha>]\n";
    // The exit code tells wrong usage (2) from a failed build (1).
    return 2;
  }
  try {
    return run(paths[0], paths[1], commit);
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return 1;
  }
}
