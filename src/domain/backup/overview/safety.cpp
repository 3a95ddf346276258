#include "domain/backup/overview/safety.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "domain/archive/query.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/ingest/checksum_backfill.hpp"
#include "domain/volumes/native_paths.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "platform/file_system.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::safety {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view MISSING = "missing";

struct Location {
  db::StorageLocation row;
  bool confirmed = false;
  bool online = false;  // availability for counting
};

// Digests met in one call, each named by a small dense number, so the tallies below index
// arrays instead of hashing 64-character texts. A SHA-256 in lowercase hexadecimal (all the
// catalogue writes) is kept as its 32 bytes in one flat open-addressed table: per row that costs
// a probe and one compare instead of a node, a heap text and their cache misses. Any other text
// is kept as it is, apart, so no text ever meets a different one.
class Digests {
 public:
  static constexpr int32_t NONE = -1;
  using Binary = std::array<uint64_t, 4>;

  // A digest in binary, or false for a text that is not lowercase hexadecimal of 64 digits.
  static bool to_binary(std::string_view text, Binary& out) {
    if (text.size() != 64) return false;
    bool good = true;
    for (size_t word = 0; word < 4; ++word) {
      good &= eight_digits(text.data() + word * 16, out[word]);
      uint64_t low = 0;
      good &= eight_digits(text.data() + word * 16 + 8, low);
      out[word] = (out[word] << 32) | low;
    }
    return good;
  }

  // Eight hexadecimal digits at once, eight bytes in one word: false unless each is 0-9 or a-f.
  static bool eight_digits(const char* text, uint64_t& out) {
    constexpr uint64_t ONES = 0x0101010101010101ULL, HIGH = 0x80 * ONES;
    uint64_t word = 0;
    std::memcpy(&word, text, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);  // first digit on top
    // Each byte at or above a bound shows its high bit after the subtraction; the bytes are made
    // 0x80 or more first, so no byte borrows from its neighbour.
    const uint64_t raised = word | HIGH;
    const auto at_least = [&](uint64_t bound) { return (raised - bound * ONES) & HIGH; };
    const uint64_t digit = at_least('0') & ~at_least('9' + 1);
    const uint64_t letter = at_least('a') & ~at_least('f' + 1);
    const bool good = (word & HIGH) == 0 && (digit | letter) == HIGH;
    uint64_t value = (word & 0x0f * ONES) + (letter >> 7) * 9;  // one nibble a byte
    value = (value | (value >> 4)) & 0x00ff00ff00ff00ffULL;
    value = (value | (value >> 8)) & 0x0000ffff0000ffffULL;
    out = (value | (value >> 16)) & 0x00000000ffffffffULL;
    return good;
  }

  // `likely`, when given, is the number the digest probably has: checked first, it saves a probe.
  int32_t intern(std::string_view digest, int32_t likely = NONE) {
    Binary binary;
    if (!to_binary(digest, binary)) return intern_other(digest);
    if (likely != NONE) {
      const auto at = static_cast<size_t>(likely);
      if (hexadecimal_[at] && binaries_[at] == binary) return likely;
    }
    if (2 * (used_ + 1) > slots_.size()) grow(used_ + 1);
    return intern_binary(binary, hash_of(binary));
  }
  int32_t intern_other(std::string_view digest) {
    const auto [at, added] = others_.try_emplace(std::string(digest), static_cast<int32_t>(binaries_.size()));
    if (added) {
      binaries_.emplace_back();  // keeps numbers and positions in step
      hexadecimal_.push_back(0);
    }
    return at->second;
  }
  // The numbers of many binary digests, as `intern` one after the other would give them: each
  // probe waits on memory, so the slots of a batch are fetched ahead together.
  template <class Numbered>
  void intern_all(std::span<const Binary> binaries, Numbered&& numbered) {
    if (2 * (used_ + binaries.size()) > slots_.size()) grow(used_ + binaries.size());
    constexpr size_t BATCH = 16;
    std::array<uint64_t, BATCH> hashes{};
    const size_t mask = slots_.size() - 1;
    for (size_t base = 0; base < binaries.size(); base += BATCH) {
      const size_t count = std::min(BATCH, binaries.size() - base);
      for (size_t i = 0; i < count; ++i) {
        hashes[i] = hash_of(binaries[base + i]);
        __builtin_prefetch(&slots_[hashes[i] & mask]);
      }
      for (size_t i = 0; i < count; ++i) numbered(base + i, intern_binary(binaries[base + i], hashes[i]));
    }
  }
  size_t size() const { return binaries_.size(); }

 private:
  // The caller has made room for one more digest.
  int32_t intern_binary(const Binary& binary, uint64_t hash) {
    const uint64_t tag = hash >> 32;
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const uint64_t slot = slots_[at];
      if (slot == 0) {
        const auto number = static_cast<int32_t>(binaries_.size());
        binaries_.push_back(binary);
        hexadecimal_.push_back(1);
        slots_[at] = (tag << 32) | (static_cast<uint64_t>(number) + 1);
        ++used_;
        return number;
      }
      if ((slot >> 32) == tag) {
        const auto number = static_cast<int32_t>((slot & 0xffffffffULL) - 1);
        if (binaries_[static_cast<size_t>(number)] == binary) return number;
      }
    }
  }
  static uint64_t hash_of(const Binary& binary) {
    uint64_t value = binary[0] ^ (binary[1] * 0x9e3779b97f4a7c15ULL) ^ (binary[2] * 0xc2b2ae3d27d4eb4fULL) ^
                     (binary[3] * 0x165667b19e3779f9ULL);
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ULL;
    value ^= value >> 33;
    return value;
  }
  // Makes room for `digests` binary digests at most half the slots full.
  void grow(size_t digests) {
    size_t capacity = std::max<size_t>(1024, slots_.size());
    while (2 * digests > capacity) capacity *= 2;
    if (capacity == slots_.size()) return;
    std::vector<uint64_t> old = std::exchange(slots_, std::vector<uint64_t>(capacity, 0));
    const size_t mask = slots_.size() - 1;
    for (const uint64_t slot : old) {
      if (slot == 0) continue;
      size_t at = hash_of(binaries_[static_cast<size_t>((slot & 0xffffffffULL) - 1)]) & mask;
      while (slots_[at] != 0) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  std::vector<uint64_t> slots_;  // 0 empty, else the hash's high half and the number plus one
  std::vector<Binary> binaries_;  // by number; blank for a number of `others_`
  std::vector<uint8_t> hexadecimal_;  // by number: 1 where `binaries_` holds the digest
  size_t used_ = 0;
  std::unordered_map<std::string, int32_t> others_;
};

// One raw frame as the walk read it.
struct RawFrame {
  int64_t id = 0;
  std::optional<int64_t> project_id;
  int64_t location_id = 0;
  int32_t sha256 = Digests::NONE;
  std::optional<int64_t> size;
  bool confirmed_source = false;
  bool usable = false;
};

// Blocks that stay put as the walk adds to them: a vector would copy itself to fresh memory as it
// grows, and every fresh page faults in once.
using RawFrames = std::deque<RawFrame>;

// Where each frame id sits in the walk (ordered by id): a direct table while the ids are dense
// enough, a binary search otherwise.
class Positions {
 public:
  static constexpr int32_t NONE = -1;

  explicit Positions(const RawFrames& raw) : raw_(raw) {
    if (raw.empty()) return;
    low_ = raw.front().id;
    const uint64_t span = static_cast<uint64_t>(raw.back().id) - static_cast<uint64_t>(low_) + 1;
    if (span > 4 * raw.size() + 4096) return;
    table_.assign(span, NONE);
    for (size_t i = 0; i < raw.size(); ++i) {
      table_[static_cast<uint64_t>(raw[i].id) - static_cast<uint64_t>(low_)] = static_cast<int32_t>(i);
    }
  }
  int32_t find(int64_t id) const {
    if (!table_.empty()) {
      const uint64_t at = static_cast<uint64_t>(id) - static_cast<uint64_t>(low_);
      return id < low_ || at >= table_.size() ? NONE : table_[at];
    }
    const auto found = std::lower_bound(raw_.begin(), raw_.end(), id,
                                        [](const RawFrame& frame, int64_t value) { return frame.id < value; });
    return found == raw_.end() || found->id != id ? NONE : static_cast<int32_t>(found - raw_.begin());
  }

 private:
  const RawFrames& raw_;
  int64_t low_ = 0;
  std::vector<int32_t> table_;
};

// A verified independent copy of a frame on a backup volume.
struct Copy {
  int64_t size = 0;
  int64_t volume_id = 0;
  int32_t digest = Digests::NONE;
  int32_t position = 0;  // of its frame in the walk
  uint32_t backup = 0;   // index into the backup volumes
  uint32_t job = 0;      // index into the job names
};

// One frame's copies in evidence order: indices into all copies.
struct CopiesOf {
  const std::vector<Copy>& all;
  std::span<const uint32_t> at;
  bool empty() const { return at.empty(); }
  const Copy& front() const { return all[at.front()]; }
  template <class Each>
  void each(Each&& each) const {
    for (const uint32_t i : at) each(all[i]);
  }
};

struct BackupVolume {
  int64_t id = 0;
  std::string label;
  std::string mount;
  std::string latest;
  std::vector<int64_t> frames;    // with repeats until counted
  std::vector<int64_t> projects;  // with repeats until counted
  std::vector<std::pair<int32_t, int64_t>> sizes;  // (digest, size) as met; the last one counts
};

// One location of one frame after copies were expanded.
struct Expanded {
  int64_t location_id = 0;
  const std::string* label = nullptr;
  int32_t sha256 = Digests::NONE;
  int64_t size = 0;
  bool usable = false;
};

// Distinct locations, counted only as far as two: nothing asks for more.
class AtLeastTwo {
 public:
  void add(int64_t location) {
    if (seen_ == 0) {
      first_ = location;
      seen_ = 1;
    } else if (seen_ == 1 && first_ != location) {
      seen_ = 2;
    }
  }
  bool any() const { return seen_ > 0; }
  bool two() const { return seen_ == 2; }

 private:
  int64_t first_ = 0;
  uint8_t seen_ = 0;
};

template <class T>
void add_unique(std::vector<T>& into, const T& value) {
  if (std::find(into.begin(), into.end(), value) == into.end()) into.push_back(value);
}

bool exists_now(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::path(path), error);
}

std::string fourth_ancestor(const std::string& target) {
  fs::path path(target);
  for (int i = 0; i < 4; ++i) path = path.parent_path();
  return path.string();
}

// A stored path of plain segments (none empty, "." or "..", no backslash or colon) joins its
// mount as it is; anything else takes the full rules of `absolute_source`.
// Each character is looked for with the library's search, which tests many at a time.
bool plain_relative(std::string_view relative) {
  if (relative.empty() || relative.find('\\') != std::string_view::npos ||
      relative.find(':') != std::string_view::npos) {
    return false;
  }
  for (size_t start = 0;;) {
    const size_t end = relative.find('/', start);
    const std::string_view segment = relative.substr(start, end == std::string_view::npos ? end : end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// Writes the file's place into `out` (reused from row to row); false when there is none.
bool source_path(std::string_view relative, const std::optional<std::string>& mount, std::string& out) {
  if (mount && plain_relative(relative)) {
    // As `native_paths::join` spells it.
    const platform::System system = platform::current_system();
    const char separator = system == platform::System::Windows ? '\\' : '/';
    out.assign(*mount);
    if (out.empty() || !native_paths::is_separator(out.back(), system)) out.push_back(separator);
    const size_t start = out.size();
    out.append(relative);
    if (separator != '/') std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '/', separator);
    return true;
  }
  std::optional<std::string> path = checksum_backfill::absolute_source(std::string(relative), mount);
  if (!path) return false;
  out = std::move(*path);
  return true;
}

// A stored modification time: plain digits read directly, anything else as `parse_int` reads it.
std::optional<long long> stored_time(std::string_view text) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!text.empty() && (digit(text.front()) || text.front() == '-') && digit(text.back())) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) return value;
  }
  return parse_int(text);
}

// The frame's source row (with the first copy's digest) and one row per copy, or the frame's own
// row when it has no copies.
template <class Emit>
void expand(const RawFrame& frame, const std::string* label, const CopiesOf& copies,
            const std::deque<std::string>& job_names, Emit&& emit) {
  if (copies.empty()) {
    emit(Expanded{frame.location_id, label, frame.sha256, frame.size.value_or(0), frame.usable});
    return;
  }
  emit(Expanded{frame.location_id, label, copies.front().digest, frame.size.value_or(0), frame.confirmed_source});
  copies.each([&](const Copy& copy) {
    emit(Expanded{copy.volume_id, &job_names[copy.job], copy.digest, copy.size, true});
  });
}

struct KeyTally {
  int64_t size = 0;
  AtLeastTwo locations;
  AtLeastTwo usable;
};

// The first project to meet a digest keeps its tally beside the digest; a digest shared by
// further projects keeps theirs in a map.
struct DigestTally {
  int32_t tally = -1;
  KeyTally key;
};

// Files by key, and hashed keys with two or more usable locations.
class IdentityCount {
 public:
  explicit IdentityCount(size_t digests) : keys_(digests) {}
  void add(int32_t digest, int64_t location, bool usable) {
    Key& key = keys_[static_cast<size_t>(digest)];
    key.seen = true;
    if (usable) key.usable.add(location);
  }
  // A file without checksum: its own key, never evidenced.
  void add_unhashed() { ++unhashed_; }
  std::pair<int64_t, int64_t> totals() const {
    int64_t files = unhashed_, verified = 0;
    for (const Key& key : keys_) {
      files += key.seen ? 1 : 0;
      verified += key.usable.two() ? 1 : 0;
    }
    return {files, verified};
  }

 private:
  struct Key {
    AtLeastTwo usable;
    bool seen = false;
  };
  std::vector<Key> keys_;
  int64_t unhashed_ = 0;
};

// The cells of the current row, each looked up in the statement once: a column call finds the
// row and checks for errors again every time, and the walks make millions of them. Reads follow
// `db::Statement`'s rules; a cell of an unexpected type is read through the statement as before.
// The values are unprotected, which is sound as the session's connection serves one thread.
template <int N>
class Cells {
 public:
  explicit Cells(const db::Statement& row) : row_(row) {
    for (int i = 0; i < N; ++i) {
      values_[i] = sqlite3_column_value(row.handle(), i);
      types_[i] = sqlite3_value_type(values_[i]);
    }
  }
  int type(int i) const { return types_[i]; }
  bool is_null(int i) const { return types_[i] == SQLITE_NULL; }
  int64_t integer(int i) const {
    return types_[i] == SQLITE_INTEGER ? sqlite3_value_int64(values_[i]) : row_.integer(i);
  }
  std::string_view text(int i, std::string& scratch) const {
    if (types_[i] != SQLITE_TEXT) return row_.text(i, scratch);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values_[i]));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(values_[i]))) : std::string_view();
  }

 private:
  const db::Statement& row_;
  std::array<sqlite3_value*, N> values_{};
  std::array<int, N> types_{};
};

// The per-volume figures as the walk meets frame rows (project in column 1, size in column 4):
// frames and bytes of every frame, distinct projects of the raw ones. A value the fold could not
// add up exactly as the catalogue does marks its figure odd, and the caller asks for it instead.
class VolumeFigures {
 public:
  explicit VolumeFigures(size_t locations) : frames(locations, 0), bytes(locations, 0), projects_(locations) {}

  template <class Row>
  void add(size_t location, const Row& row, bool raw) {
    ++frames[location];
    if (const int type = row.type(4); type == SQLITE_INTEGER) {
      // Sizes below zero could overflow in one order of adding and not in another.
      const int64_t size = row.integer(4);
      if (size < 0 || __builtin_add_overflow(bytes[location], size, &bytes[location])) odd_bytes = true;
    } else if (type != SQLITE_NULL) {
      odd_bytes = true;
    }
    if (!raw) return;
    if (const int type = row.type(1); type == SQLITE_INTEGER) {
      // A project's frames mostly come together: only a change is kept.
      std::vector<int64_t>& ids = projects_[location];
      const int64_t project = row.integer(1);
      if (ids.empty() || ids.back() != project) ids.push_back(project);
    } else if (type != SQLITE_NULL) {
      odd_project = true;
    }
  }
  std::vector<int64_t> project_counts() {
    std::vector<int64_t> counts;
    counts.reserve(projects_.size());
    for (std::vector<int64_t>& ids : projects_) {
      std::sort(ids.begin(), ids.end());
      counts.push_back(static_cast<int64_t>(std::unique(ids.begin(), ids.end()) - ids.begin()));
    }
    return counts;
  }

  std::vector<int64_t> frames;
  std::vector<int64_t> bytes;
  bool odd_location = false;
  bool odd_bytes = false;
  bool odd_project = false;

 private:
  std::vector<std::vector<int64_t>> projects_;  // by location, with repeats until counted
};

struct ProjectTally {
  ProjectSafety record;
  std::vector<const std::string*> labels;  // distinct by address; equal texts fold at the end
  std::vector<int64_t> locations;
};

}  // namespace

int rank(std::string_view verdict) {
  if (verdict == CRITICAL) return 0;
  if (verdict == ATTENTION) return 1;
  if (verdict == PROTECTED) return 2;
  return 3;
}

int64_t SafetyOverview::count(std::string_view verdict) const {
  return std::count_if(projects.begin(), projects.end(), [&](const ProjectSafety& p) { return p.safety == verdict; });
}

int64_t backup_volume_id(std::string_view volume_id) {
  return -static_cast<int64_t>(std::stoull(sha256_hex(volume_id).substr(0, 12), nullptr, 16));
}

std::pair<std::optional<bool>, std::optional<bool>> _availability(const db::StorageLocation& location,
                                                                   const PathExists& path_exists,
                                                                   const MountedVolumeId& mounted_volume_id) {
  if (!location.last_known_mount) return {std::nullopt, std::nullopt};
  if (!path_exists(*location.last_known_mount)) return {false, std::nullopt};
  const std::optional<std::string> mounted = mounted_volume_id(*location.last_known_mount);
  if (!mounted) return {true, std::nullopt};
  return {true, *mounted == location.volume_id};
}

std::pair<int64_t, int64_t> _identity_summary(const std::vector<IdentityRow>& rows) {
  Digests digests;
  std::vector<int32_t> numbers;
  numbers.reserve(rows.size());
  for (const IdentityRow& row : rows) numbers.push_back(row.sha256 ? digests.intern(*row.sha256) : Digests::NONE);
  IdentityCount count(digests.size());
  std::unordered_set<int64_t> unhashed;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (numbers[i] == Digests::NONE) {
      if (unhashed.insert(rows[i].frame_id).second) count.add_unhashed();
    } else {
      count.add(numbers[i], rows[i].location_id, rows[i].usable);
    }
  }
  return count.totals();
}

SafetyOverview overview(db::Session& db, const Options& options) {
  const bool check = options.check_files;
  std::unique_ptr<platform::VolumeFacts> facts;
  const PathExists path_exists = options.path_exists ? options.path_exists : PathExists(exists_now);
  const MountedVolumeId mounted_volume_id =
      options.mounted_volume_id ? options.mounted_volume_id : MountedVolumeId([&facts](const std::string& mount) {
        if (!facts) facts = platform::read_volume_facts();
        return _mounted_volume_id(mount, *facts);
      });
  const FileStamp file_stamp = options.file_stamp ? options.file_stamp : FileStamp(stamp);

  SafetyOverview out;

  // Locations, whose per-volume figures the walk below folds in.
  std::vector<Location> locations;
  std::unordered_map<int64_t, size_t> location_at;
  for (const db::Row& row : db.query("SELECT id, label, volume_id, last_known_mount, total_bytes, free_bytes "
                                     "FROM storage_location ORDER BY label")) {
    Location location;
    location.row = db::StorageLocation{.id = row.integer(0),
                                       .label = row.text(1),
                                       .volume_id = row.text(2),
                                       .last_known_mount = row.opt_text(3),
                                       .total_bytes = row.opt_integer(4),
                                       .free_bytes = row.opt_integer(5)};
    location_at.emplace(location.row.id, locations.size());
    locations.push_back(std::move(location));
  }
  std::vector<std::pair<std::optional<bool>, std::optional<bool>>> availability(locations.size());
  for (size_t i = 0; i < locations.size(); ++i) {
    Location& location = locations[i];
    auto& [connected, matches] = availability[i];
    if (check) std::tie(connected, matches) = _availability(location.row, path_exists, mounted_volume_id);
    location.online = matches == false ? false : connected.value_or(false);
    location.confirmed = connected == true && matches == true;
  }

  // Checksums come from their own index, frame ids beside them, numbered in one batch and put by
  // frame id to meet the walk below (a direct table while the ids are dense enough, else sorted
  // by id); and the frames whose file was not last found present from
  // theirs, in id order. A frame's row carries its header, so none of these reads the table.
  Digests digests;
  struct Checksum {
    int64_t frame_id;
    int32_t sha256;
  };
  std::vector<Checksum> checksums;
  std::vector<int32_t> checksum_by_id;  // from `lowest_id`, when dense
  int64_t lowest_id = 0;
  std::vector<int64_t> missing;
  {
    std::vector<Digests::Binary> binaries;
    std::vector<uint32_t> binary_at;  // in `checksums`
    std::string scratch;
    db.each_step("SELECT f.id, f.file_hash FROM frame AS f INDEXED BY ix_frame_hash WHERE f.file_hash IS NOT NULL", {},
                 [&](const db::Statement& statement) {
                   const Cells<2> row(statement);
                   const std::string_view hash = row.text(1, scratch);
                   if (hash.empty()) return;
                   Checksum checksum{row.integer(0), Digests::NONE};
                   Digests::Binary binary;
                   if (Digests::to_binary(hash, binary)) {
                     binaries.push_back(binary);
                     binary_at.push_back(static_cast<uint32_t>(checksums.size()));
                   } else {
                     checksum.sha256 = digests.intern_other(hash);  // any other text is numbered at once
                   }
                   checksums.push_back(checksum);
                 });
    digests.intern_all(binaries, [&](size_t i, int32_t number) { checksums[binary_at[i]].sha256 = number; });
    if (!checksums.empty()) {
      const auto by_id = [](const Checksum& a, const Checksum& b) { return a.frame_id < b.frame_id; };
      const auto [low, high] = std::minmax_element(checksums.begin(), checksums.end(), by_id);
      lowest_id = low->frame_id;
      const uint64_t width = static_cast<uint64_t>(high->frame_id) - static_cast<uint64_t>(lowest_id);
      if (width < 4 * checksums.size() + 4096) {
        checksum_by_id.assign(width + 1, Digests::NONE);
        for (const Checksum& c : checksums) {
          checksum_by_id[static_cast<uint64_t>(c.frame_id) - static_cast<uint64_t>(lowest_id)] = c.sha256;
        }
        checksums.clear();
      } else {
        std::sort(checksums.begin(), checksums.end(), by_id);
      }
    }
    db.each_step("SELECT f.id, f.availability_state FROM frame AS f INDEXED BY ix_frame_not_present "
                 "WHERE f.availability_state IS NOT NULL AND f.availability_state <> 'present' ORDER BY f.id",
                 {}, [&](const db::Statement& row) {
                   if (row.text(1, scratch) == MISSING) missing.push_back(row.integer(0));
                 });
  }

  // The one walk over every frame in id order, from the frames' covering index: the per-volume
  // figures of all frames, and of the raw ones their confirmed sources, usable and changed files.
  RawFrames raw;
  struct Changed {
    size_t position;
    int32_t sha256;
  };
  std::vector<Changed> changed;
  VolumeFigures figures(locations.size());
  {
    const query::Sql sql = query::Sql("SELECT f.id, f.project_id, f.storage_location_id, f.relative_path, "
                                      "f.file_size_bytes, f.file_mtime, ") +
                           raw_data::raw_frames_only("f") +
                           " FROM frame AS f INDEXED BY ix_frame_file_evidence WHERE f.id IS NOT NULL ORDER BY f.id";
    std::string scratch, path;
    int64_t last_location_id = 0;
    Location* last_location = nullptr;
    size_t last_index = 0;
    const auto location_of = [&](int64_t id) {
      if (!last_location || last_location_id != id) {
        const auto at = location_at.find(id);
        last_location = at == location_at.end() ? nullptr : &locations[at->second];
        last_index = at == location_at.end() ? 0 : at->second;
        last_location_id = id;
      }
      return last_location;
    };
    size_t next_checksum = 0, next_missing = 0;
    db.each_step(sql.text, sql.params, [&](const db::Statement& statement) {
      const Cells<7> row(statement);
      const bool raw_frame = row.integer(6) != 0;
      if (row.type(2) != SQLITE_INTEGER) {
        figures.odd_location = true;
      } else if (location_of(row.integer(2))) {
        figures.add(last_index, row, raw_frame);
      }
      if (!raw_frame) return;
      RawFrame frame{.id = row.integer(0),
                     .project_id = row.is_null(1) ? std::nullopt : std::optional<int64_t>(row.integer(1)),
                     .location_id = row.integer(2),
                     .size = row.is_null(4) ? std::nullopt : std::optional<int64_t>(row.integer(4))};
      if (!checksum_by_id.empty()) {
        const uint64_t at = static_cast<uint64_t>(frame.id) - static_cast<uint64_t>(lowest_id);
        if (frame.id >= lowest_id && at < checksum_by_id.size()) frame.sha256 = checksum_by_id[at];
      } else {
        while (next_checksum < checksums.size() && checksums[next_checksum].frame_id < frame.id) ++next_checksum;
        if (next_checksum < checksums.size() && checksums[next_checksum].frame_id == frame.id) {
          frame.sha256 = checksums[next_checksum].sha256;
        }
      }
      const bool hashed = frame.sha256 != Digests::NONE;
      while (next_missing < missing.size() && missing[next_missing] < frame.id) ++next_missing;
      const bool is_missing = next_missing < missing.size() && missing[next_missing] == frame.id;
      const Location* location = location_of(frame.location_id);
      if (location && location->confirmed && !is_missing) {
        frame.confirmed_source = true;
        if (hashed && frame.size && !row.is_null(5)) {
          const std::optional<long long> stored_mtime = stored_time(row.text(5, scratch));
          // An unreadable, vanished or odd file, a stored time that is no integer, or a stored
          // path that leaves its volume proves nothing either way.
          if (stored_mtime && source_path(row.text(3, scratch), location->row.last_known_mount, path)) {
            try {
              const auto [size, mtime_ns] = file_stamp(path);
              if (size == *frame.size && mtime_ns == *stored_mtime) {
                frame.usable = true;
              } else {
                changed.push_back(Changed{raw.size(), frame.sha256});
              }
            } catch (const OSError&) {
            } catch (const ValueError&) {
            } catch (const std::system_error&) {
            }
          }
        }
      }
      raw.push_back(frame);
    });
  }

  {
    const auto grouped = [&](const query::Sql& sql) {
      std::unordered_map<int64_t, db::Value> values;
      db.each(sql.text, sql.params, [&](const db::Row& row) {
        if (!row.is_null(0)) values.emplace(row.integer(0), row[1]);
      });
      return values;
    };
    const auto integer_of = [](const std::unordered_map<int64_t, db::Value>& values, int64_t id) -> int64_t {
      const auto found = values.find(id);
      if (found == values.end()) return 0;
      if (const auto* number = std::get_if<int64_t>(&found->second)) return *number;
      if (const auto* real = std::get_if<double>(&found->second)) return static_cast<int64_t>(*real);
      return 0;
    };
    // A figure the fold could not take exactly (a value that is no integer, a sum beyond 64 bits)
    // is asked of the catalogue as it would add it up.
    const auto ask = [&](const query::Sql& sql, std::vector<int64_t>& into) {
      const auto values = grouped(sql);
      for (size_t i = 0; i < locations.size(); ++i) into[i] = integer_of(values, locations[i].row.id);
    };
    std::vector<int64_t> frames = figures.frames, projects = figures.project_counts(), bytes = figures.bytes;
    if (figures.odd_location) {
      ask("SELECT storage_location_id, COUNT(*) FROM frame GROUP BY storage_location_id", frames);
    }
    if (figures.odd_location || figures.odd_project) {
      ask(query::Sql("SELECT f.storage_location_id, COUNT(DISTINCT f.project_id) FROM frame AS f "
                     "WHERE f.project_id IS NOT NULL AND ") +
              raw_data::raw_frames_only("f") + " GROUP BY f.storage_location_id",
          projects);
    }
    if (figures.odd_location || figures.odd_bytes) {
      ask("SELECT storage_location_id, COALESCE(SUM(file_size_bytes), 0) FROM frame GROUP BY storage_location_id",
          bytes);
    }
    const auto scanned =
        grouped("SELECT storage_location_id, MAX(last_scanned_at) FROM scan_root GROUP BY storage_location_id");
    for (size_t i = 0; i < locations.size(); ++i) {
      const Location& location = locations[i];
      const int64_t id = location.row.id;
      std::optional<std::string> last_scan;
      if (const auto found = scanned.find(id); found != scanned.end()) {
        if (const auto* text = std::get_if<std::string>(&found->second)) last_scan = *text;
      }
      out.volumes.push_back(VolumeSafety{.location_id = id,
                                         .label = location.row.label,
                                         .mount = location.row.last_known_mount,
                                         .connected = availability[i].first,
                                         .identity_matches = availability[i].second,
                                         .frames = frames[i],
                                         .projects = projects[i],
                                         .bytes = bytes[i],
                                         .total_bytes = location.row.total_bytes,
                                         .free_bytes = location.row.free_bytes,
                                         .last_scanned_at = last_scan});
    }
  }
  const Positions positions(raw);

  const backup_evidence::EvidenceSummary summary =
      !check ? backup_evidence::EvidenceSummary{}
             : (options.evidence ? options.evidence(db) : backup_evidence::evidence(db));

  // Verified independent copies, by evidence row id so the first job met names a volume.
  std::vector<BackupVolume> backups;
  std::deque<std::string> job_names;  // elements stay put, so copies point at them
  std::vector<Copy> found_copies;  // by evidence id until grouped below
  if (check && !summary.records.empty()) {
    // The walk's frames that have an independent copy, marked once instead of looked up per row.
    std::vector<char> independent(raw.size(), 0);
    for (const int64_t frame : summary.independent) {
      if (const int32_t at = positions.find(frame); at != Positions::NONE) independent[static_cast<size_t>(at)] = 1;
    }
    found_copies.reserve(summary.records.size());
    std::vector<std::pair<std::string, size_t>> volume_at;  // identity text, backup index
    // The jobs, read once: a join would search them for every evidence row. A row counts only
    // under a job whose id is the same text (or the same blob) as its own.
    struct Job {
      int type;
      std::string id;
      std::string name;
      std::optional<uint32_t> name_at;  // in `job_names`, once a copy used it
    };
    std::vector<Job> jobs;
    std::string scratch, other;
    db.each_step("SELECT id, name FROM backup_job", {}, [&](const db::Statement& row) {
      jobs.push_back(Job{sqlite3_column_type(row.handle(), 0), std::string(row.text(0, scratch)),
                         std::string(row.text(1, other)), std::nullopt});
    });
    Job* last_job = nullptr;
    auto record = summary.records.begin();  // rows come by ascending id, as the records are kept
    db.each_step("SELECT e.id, e.frame_id, e.digest, e.size_bytes, e.volume_id, e.verified_at, e.job_id, e.target "
                 "FROM backup_evidence AS e WHERE e.valid AND e.independent ORDER BY e.id",
                 {}, [&](const db::Statement& statement) {
                   const Cells<7> row(statement);  // the target, last, is read once per volume
                   const int type = row.type(6);
                   const std::string_view job_id = row.text(6, scratch);
                   if (!last_job || last_job->type != type || last_job->id != job_id) {
                     const auto found = std::find_if(jobs.begin(), jobs.end(), [&](const Job& job) {
                       return job.type == type && job.id == job_id;
                     });
                     if (found == jobs.end()) return;
                     last_job = &*found;
                   }
                   Job& job = *last_job;
                   const int64_t id = row.integer(0);
                   while (record != summary.records.end() && *record < id) ++record;
                   if (record == summary.records.end() || *record != id) return;
                   const int64_t frame = row.integer(1);
                   const int32_t position = positions.find(frame);
                   if (position == Positions::NONE ? !summary.independent.contains(frame)
                                                   : !independent[static_cast<size_t>(position)]) {
                     return;
                   }
                   const std::string_view identity = row.text(4, other);
                   auto at = std::find_if(volume_at.begin(), volume_at.end(),
                                          [&](const auto& known) { return known.first == identity; });
                   if (at == volume_at.end()) {
                     const int64_t volume = backup_volume_id(identity);
                     const auto same = std::find_if(backups.begin(), backups.end(),
                                                    [&](const BackupVolume& b) { return b.id == volume; });
                     const auto index = static_cast<size_t>(same - backups.begin());
                     if (same == backups.end()) {
                       std::string target(statement.text(7, scratch));
                       backups.push_back(BackupVolume{.id = volume,
                                                      .label = job.name,
                                                      .mount = fourth_ancestor(target),
                                                      .latest = std::string(row.text(5, scratch))});
                       // Room that is never written costs nothing; growing by doubling would
                       // touch fresh pages again and again.
                       const size_t most = summary.records.size();
                       backups.back().frames.reserve(most);
                       backups.back().projects.reserve(most);
                       backups.back().sizes.reserve(most);
                     }
                     volume_at.emplace_back(std::string(identity), index);
                     at = volume_at.end() - 1;
                   }
                   BackupVolume& backup = backups[at->second];
                   if (!job.name_at) {
                     auto name = std::find(job_names.begin(), job_names.end(), job.name);
                     if (name == job_names.end()) name = job_names.insert(job_names.end(), job.name);
                     job.name_at = static_cast<uint32_t>(name - job_names.begin());
                   }
                   // A copy mostly carries its frame's own digest.
                   const int32_t own =
                       position == Positions::NONE ? Digests::NONE : raw[static_cast<size_t>(position)].sha256;
                   const int32_t digest = digests.intern(row.text(2, scratch), own);
                   const int64_t size = row.integer(3);
                   if (position != Positions::NONE) {
                     found_copies.push_back(Copy{size, backup.id, digest, position, static_cast<uint32_t>(at->second),
                                                 *job.name_at});
                   }
                   backup.frames.push_back(frame);
                   backup.sizes.emplace_back(digest, size);
                   const std::string_view verified_at = row.text(5, scratch);
                   if (verified_at > backup.latest) backup.latest = verified_at;
                 });
  }
  // Copies grouped by frame, keeping their evidence order within a frame: frame i's copies are
  // by_frame[first_copy[i], first_copy[i + 1]), placed by counting rather than sorted.
  const std::vector<Copy>& copies = found_copies;
  std::vector<uint32_t> first_copy(copies.empty() ? 0 : raw.size() + 1, 0);
  for (const Copy& copy : copies) ++first_copy[static_cast<size_t>(copy.position) + 1];
  for (size_t i = 1; i < first_copy.size(); ++i) first_copy[i] += first_copy[i - 1];
  std::vector<uint32_t> by_frame(copies.size());
  {
    std::vector<uint32_t> next(first_copy);
    for (size_t i = 0; i < copies.size(); ++i) {
      by_frame[next[static_cast<size_t>(copies[i].position)]++] = static_cast<uint32_t>(i);
    }
  }
  const auto copies_of = [&](size_t position) {
    if (first_copy.empty()) return CopiesOf{copies, {}};
    const uint32_t first = first_copy[position], count = first_copy[position + 1] - first;
    return CopiesOf{copies, std::span<const uint32_t>(by_frame).subspan(first, count)};
  };

  // Changed files that no proven copy stands for: their digests prove nothing, in their project
  // and in the archive.
  std::vector<char> all_changed(digests.size(), 0);
  std::unordered_map<int64_t, std::unordered_set<int32_t>> changed_sums;  // per project
  std::unordered_map<int64_t, int64_t> changed_files;
  for (const Changed& c : changed) {
    const RawFrame& frame = raw[c.position];
    if (summary.backed_up.contains(frame.id)) continue;
    all_changed[static_cast<size_t>(c.sha256)] = 1;
    if (frame.project_id) {
      changed_sums[*frame.project_id].insert(c.sha256);
      ++changed_files[*frame.project_id];
    }
  }

  // Project tallies in the order of their first frame; sorted by name below.
  struct ProjectRow {
    int64_t id;
    std::string name;
    std::string status;
  };
  std::unordered_map<int64_t, ProjectRow> project_rows;
  for (const db::Row& row : db.query("SELECT id, name, status FROM project")) {
    project_rows.emplace(row.integer(0), ProjectRow{row.integer(0), row.text(1), row.opt_text(2).value_or("")});
  }
  std::vector<ProjectTally> tallies;
  std::unordered_map<int64_t, size_t> tally_at;
  std::vector<DigestTally> by_digest(digests.size());
  std::unordered_map<uint64_t, KeyTally> shared;  // (tally, digest) of a digest's further projects
  const auto key_tally = [&](size_t tally, int32_t digest) -> KeyTally& {
    DigestTally& first = by_digest[static_cast<size_t>(digest)];
    if (first.tally < 0) first.tally = static_cast<int32_t>(tally);
    if (static_cast<size_t>(first.tally) == tally) return first.key;
    return shared[(static_cast<uint64_t>(tally) << 32) | static_cast<uint32_t>(digest)];
  };
  // A project's frames mostly come together, as do a volume's: each is looked up on a change.
  int64_t last_project_id = 0;
  const ProjectRow* last_project = nullptr;
  size_t index = 0;  // of the last project's tally
  const std::unordered_set<int32_t>* disqualified = nullptr;  // the last project's changed digests
  int64_t last_location_id = 0;
  const std::string* label = nullptr;  // of the last location, none while it is unknown
  for (size_t position = 0; position < raw.size(); ++position) {
    const RawFrame& frame = raw[position];
    if (!frame.project_id) continue;
    if (!label || last_location_id != frame.location_id) {
      const auto location = location_at.find(frame.location_id);
      label = location == location_at.end() ? nullptr : &locations[location->second].row.label;
      last_location_id = frame.location_id;
    }
    if (!label) continue;
    if (!last_project || last_project_id != *frame.project_id) {
      const auto project = project_rows.find(*frame.project_id);
      last_project = project == project_rows.end() ? nullptr : &project->second;
      last_project_id = *frame.project_id;
      if (last_project) {
        auto at = tally_at.find(last_project->id);
        if (at == tally_at.end()) {
          at = tally_at.emplace(last_project->id, tallies.size()).first;
          ProjectTally tally;
          tally.record.project_id = last_project->id;
          tally.record.name = last_project->name;
          tally.record.status = last_project->status;
          tallies.push_back(std::move(tally));
        }
        index = at->second;
        const auto sums = changed_sums.find(last_project->id);
        disqualified = sums == changed_sums.end() ? nullptr : &sums->second;
      }
    }
    if (!last_project) continue;
    const ProjectRow& project = *last_project;
    ProjectTally& tally = tallies[index];
    const CopiesOf list = copies_of(position);
    list.each([&](const Copy& copy) { backups[copy.backup].projects.push_back(project.id); });
    expand(frame, label, list, job_names, [&](const Expanded& row) {
      add_unique(tally.labels, row.label);
      add_unique(tally.locations, row.location_id);
      if (row.sha256 == Digests::NONE) {
        // A frame without checksum or copy is a file of its own, met once.
        ++tally.record.files;
        tally.record.bytes += std::max<int64_t>(0, row.size);
        return;
      }
      KeyTally& key = key_tally(index, row.sha256);
      key.size = std::max(key.size, row.size);
      key.locations.add(row.location_id);
      if (row.usable && !(disqualified && disqualified->contains(row.sha256))) key.usable.add(row.location_id);
    });
  }
  const auto count_key = [&](size_t tally, const KeyTally& key) {
    ProjectSafety& p = tallies[tally].record;
    ++p.files;
    p.bytes += key.size;
    ++p.hashed_files;
    if (key.usable.two()) ++p.verified_files;
    if (key.locations.two()) ++p.recorded_verified_files;
  };
  for (const DigestTally& first : by_digest) {
    if (first.tally >= 0) count_key(static_cast<size_t>(first.tally), first.key);
  }
  for (const auto& [at, key] : shared) count_key(static_cast<size_t>(at >> 32), key);

  for (BackupVolume& backup : backups) {
    // The size of each digest as last met, counted once. A run mostly writes its evidence in
    // frame order, which often leaves these in order already.
    const auto digest_order = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(backup.sizes.begin(), backup.sizes.end(), digest_order)) {
      std::stable_sort(backup.sizes.begin(), backup.sizes.end(), digest_order);
    }
    int64_t size = 0;
    for (size_t i = 0; i < backup.sizes.size(); ++i) {
      const bool last = i + 1 == backup.sizes.size() || backup.sizes[i + 1].first != backup.sizes[i].first;
      if (last) size += backup.sizes[i].second;
    }
    const auto distinct = [](std::vector<int64_t>& ids) {
      if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
      return static_cast<int64_t>(std::unique(ids.begin(), ids.end()) - ids.begin());
    };
    out.volumes.push_back(VolumeSafety{.location_id = backup.id,
                                       .label = backup.label,
                                       .mount = backup.mount,
                                       .connected = true,
                                       .identity_matches = true,
                                       .frames = distinct(backup.frames),
                                       .projects = distinct(backup.projects),
                                       .bytes = size,
                                       .last_scanned_at = backup.latest});
  }

  const auto online = [&](int64_t id) {
    if (id < 0) return true;
    const auto at = location_at.find(id);
    return at != location_at.end() && locations[at->second].online;
  };
  std::vector<size_t> by_name(tallies.size());
  for (size_t i = 0; i < by_name.size(); ++i) by_name[i] = i;
  std::stable_sort(by_name.begin(), by_name.end(),
                   [&](size_t a, size_t b) { return tallies[a].record.name < tallies[b].record.name; });
  for (const size_t i : by_name) {
    ProjectTally& tally = tallies[i];
    ProjectSafety& p = tally.record;
    std::vector<std::pair<std::string, std::string>> labels;  // case-folded, as written
    labels.reserve(tally.labels.size());
    for (const std::string* label : tally.labels) labels.emplace_back(casefold(*label), *label);
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    for (auto& [folded, label] : labels) p.volumes.push_back(std::move(label));
    p.volume_ids = tally.locations;
    std::sort(p.volume_ids.begin(), p.volume_ids.end());
    p.online_volumes = std::count_if(p.volume_ids.begin(), p.volume_ids.end(), online);
    if (p.online_volumes == 0 || p.volume_ids.size() < 2) {
      p.safety = std::string(CRITICAL);
    } else if (p.hashed_files == p.files && p.verified_files == p.files) {
      p.safety = std::string(PROTECTED);
    } else {
      p.safety = std::string(ATTENTION);
    }
    if (const auto found = changed_files.find(p.project_id); found != changed_files.end()) {
      p.changed_files = found->second;
    }
    out.projects.push_back(std::move(p));
  }
  {
    std::vector<std::pair<std::string, size_t>> order;
    order.reserve(out.projects.size());
    for (size_t i = 0; i < out.projects.size(); ++i) order.emplace_back(casefold(out.projects[i].name), i);
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
      const int ra = rank(out.projects[a.second].safety), rb = rank(out.projects[b.second].safety);
      return ra != rb ? ra < rb : a.first < b.first;
    });
    std::vector<ProjectSafety> sorted;
    sorted.reserve(order.size());
    for (const auto& [name, i] : order) sorted.push_back(std::move(out.projects[i]));
    out.projects = std::move(sorted);
  }

  // Archive totals over every raw frame, with or without a project.
  IdentityCount identity(digests.size());
  for (size_t position = 0; position < raw.size(); ++position) {
    expand(raw[position], nullptr, copies_of(position), job_names, [&](const Expanded& row) {
      if (row.sha256 == Digests::NONE) {
        identity.add_unhashed();
        return;
      }
      identity.add(row.sha256, row.location_id, row.usable && !all_changed[static_cast<size_t>(row.sha256)]);
    });
  }
  std::tie(out.archive_files, out.archive_verified_files) = identity.totals();
  return out;
}

}  // namespace corvane::safety
