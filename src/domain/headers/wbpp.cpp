/*
 * Reads a preprocessing output's step, run and configuration from its path, and frame counts from
 * a run's log. The path functions split at either slash and search from the file outwards for the
 * nearest step folder. The signature is built from tokens in a group name as five fields joined by
 * "|", and the describing function relies on that same order. The log reader passes lines one by
 * one to a small state machine that ties an integration count to the master named after it, keyed
 * by bare file name.
 */
#include "domain/headers/wbpp.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <charconv>
#include <vector>

#include "util/text.hpp"

namespace corvane::wbpp {
namespace {

// The whole folder name must match, in either case: "Registered" is a step, "registered_old" is
// not. The returned views point at the stage constants, so they outlive the name passed in.
std::optional<std::string_view> step_of_folder(std::string_view name) {
  const std::string lower = ascii_lower(name);
  if (lower == "calibrated") return STAGE_CALIBRATED;
  if (lower == "cosmetized" || lower == "cosmetic") return STAGE_COSMETIZED;
  if (lower == "debayered") return STAGE_DEBAYERED;
  if (lower == "registered" || lower == "fastintegration") return STAGE_REGISTERED;
  if (lower == "master") return STAGE_MASTER;
  return std::nullopt;
}

// Backslashes become slashes first, so both path styles split alike and later joins use "/".
std::vector<std::string> segments(std::string_view relative_path) {
  std::string path(relative_path);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return split(path, "/");
}

// Index of the innermost step folder above the file (the last segment is the file itself).
std::optional<size_t> innermost_step(const std::vector<std::string>& parts) {
  // The test comes before the decrement, so the unsigned index never wraps: with three segments
  // the first one examined is index 1, and an empty list skips the loop.
  for (size_t i = parts.size() > 0 ? parts.size() - 1 : 0; i-- > 0;) {
    if (step_of_folder(parts[i])) return i;
  }
  return std::nullopt;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns pos itself when no digit stands there, which callers use to recognise an empty run.
size_t digits_end(std::string_view s, size_t pos) {
  while (pos < s.size() && is_digit(s[pos])) ++pos;
  return pos;
}

// Only the start of the name counts: "masterDark_1" and "Dark_1" both give "dark", while "my_dark"
// gives nothing.
std::optional<std::string> category_of(std::string_view name) {
  std::string lower = ascii_lower(name);
  for (const bool with_master : {true, false}) {
    std::string_view rest = lower;
    if (with_master) {
      if (!starts_with(rest, "master")) continue;
      rest.remove_prefix(6);
    }
    for (const char* category : {"light", "flat", "dark", "bias"}) {
      if (starts_with(rest, category)) return std::string(category);
    }
  }
  return std::nullopt;
}

// The digits after the first "BIN-" that is followed by digits.
std::optional<std::string> binning_of(std::string_view name) {
  // A "BIN-" without digits is passed over: "BIN-x_BIN-2" gives "2".
  for (size_t at = name.find("BIN-"); at != std::string_view::npos; at = name.find("BIN-", at + 1)) {
    const size_t end = digits_end(name, at + 4);
    if (end > at + 4) return std::string(name.substr(at + 4, end - at - 4));
  }
  return std::nullopt;
}

// The first run of digits, "x", digits.
std::optional<std::string> geometry_of(std::string_view name) {
  size_t i = 0;
  while (i < name.size()) {
    if (!is_digit(name[i])) {
      ++i;
      continue;
    }
    const size_t x = digits_end(name, i);
    if (x + 1 < name.size() && name[x] == 'x' && is_digit(name[x + 1])) {
      return std::string(name.substr(i, digits_end(name, x + 1) - i));
    }
    // Jumps past the whole run, so a later start inside the same number is not tried. In
    // "BIN-1_6248x4176" the run "1" fails at "_" and the search goes on to "6248x4176".
    i = x;
  }
  return std::nullopt;
}

// "exp300.0"; "expNone" without a token; nothing for a token that does not read as a number, so
// that such a name is not filed under a configuration it may not belong to.
std::optional<std::string> exposure_field(std::string_view name) {
  for (size_t at = name.find("EXPOSURE-"); at != std::string_view::npos; at = name.find("EXPOSURE-", at + 1)) {
    size_t end = at + 9;
    while (end < name.size() && (is_digit(name[end]) || name[end] == '.')) ++end;
    // A token counts only when digits or dots are followed directly by "s"; otherwise the next
    // occurrence is tried.
    if (end == at + 9 || end >= name.size() || name[end] != 's') continue;
    const std::string_view token = name.substr(at + 9, end - at - 9);
    double value = 0;
    const auto r = std::from_chars(token.data(), token.data() + token.size(), value);
    // The whole token must be consumed: "1.2.3" stops at the second dot and leaves the name
    // without a signature.
    if (r.ec != std::errc() || r.ptr != token.data() + token.size()) return std::nullopt;
    // Rounding to two decimals gives exposures such as 300.00 and 300.001 the same field.
    return "exp" + float_text(round_half_even(value, 2));
  }
  return std::string("expNone");
}

// The name runs to the next underscore or to the end of the text: "FILTER-L_mono" gives "filtL".
std::string filter_field(std::string_view name) {
  const size_t at = name.find("FILTER-");
  if (at == std::string_view::npos) return "filtNone";
  const std::string_view rest = name.substr(at + 7);
  return "filt" + strip(rest.substr(0, rest.find('_')));
}

std::string_view without_prefix(std::string_view text, std::string_view prefix) {
  if (starts_with(text, prefix)) text.remove_prefix(prefix.size());
  return text;
}

// Looks for both kinds of slash, as a log may hold paths of either style. The result is a view
// into the argument.
std::string_view final_component(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_white(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F); }

// "[time stamp] " at the start of a log line.
std::string_view without_time_stamp(std::string_view line) {
  // Only one white character after the bracket is removed. A line indented further keeps its
  // indent and then fails the tests that start at its first character.
  if (line.empty() || line[0] != '[') return line;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return line;
  line.remove_prefix(close + 1);
  if (!line.empty() && is_white(line[0])) line.remove_prefix(1);
  return line;
}

// Moves pos only on success; a number too large for 64 bits gives none.
std::optional<int64_t> whole_at(std::string_view text, size_t& pos) {
  const size_t end = digits_end(text, pos);
  if (end == pos) return std::nullopt;
  int64_t value = 0;
  const auto r = std::from_chars(text.data() + pos, text.data() + end, value);
  if (r.ec != std::errc()) return std::nullopt;
  pos = end;
  return value;
}

// Moves pos past the literal only on a match, so calls can be chained with && to read a line from
// left to right. pos must not lie beyond the end of the text, or substr throws.
bool literal_at(std::string_view text, size_t& pos, std::string_view literal) {
  if (text.substr(pos, literal.size()) != literal) return false;
  pos += literal.size();
  return true;
}

// "Integration of 42 images:" gives 42; whatever follows the colon is ignored.
std::optional<int64_t> integration_count(std::string_view line) {
  size_t pos = 0;
  if (!literal_at(line, pos, "Integration of ")) return std::nullopt;
  const auto n = whole_at(line, pos);
  if (!n || !literal_at(line, pos, " images:")) return std::nullopt;
  return n;
}

bool announces_master(std::string_view line) {
  size_t pos = 0;
  if (!literal_at(line, pos, "* Writing master ")) return false;
  for (std::string_view kind : {"Bias", "Dark", "Flat"}) {
    // Each kind starts from its own copy of the position, so a partial match cannot shift the next
    // attempt.
    size_t p = pos;
    if (literal_at(line, p, kind) && literal_at(line, p, " frame:")) return true;
  }
  return false;
}

// (count, path) of a fast-integration line.
std::optional<std::pair<int64_t, std::string_view>> fast_integration(std::string_view line) {
  constexpr std::string_view ANCHOR = "Fast integration completed (";
  // Here the phrase may stand anywhere in the line. For "(18 of 20 integrated)" the result is 18,
  // and the second number is only checked for form. The path is a view into the line, so it must
  // be used before the line changes.
  for (size_t at = line.find(ANCHOR); at != std::string_view::npos; at = line.find(ANCHOR, at + 1)) {
    size_t pos = at + ANCHOR.size();
    const auto n = whole_at(line, pos);
    if (!n || !literal_at(line, pos, " of ") || !whole_at(line, pos) ||
        !literal_at(line, pos, " integrated): master Light saved at path ") || pos >= line.size()) {
      continue;
    }
    return std::make_pair(*n, line.substr(pos));
  }
  return std::nullopt;
}

// Log text as valid UTF-8, undecodable bytes replaced.
std::string utf8(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

}  // namespace

std::optional<std::string> stage_of(std::string_view relative_path) {
  const auto parts = segments(relative_path);
  const auto i = innermost_step(parts);
  if (!i) return std::nullopt;
  return std::string(*step_of_folder(parts[*i]));
}

// "M31/run1/registered/a.xisf" gives "M31/run1". No step folder gives none, which is distinct from
// the empty text for a step folder at the top.
std::optional<std::string> pipeline_root(std::string_view relative_path) {
  const auto parts = segments(relative_path);
  const auto i = innermost_step(parts);
  if (!i) return std::nullopt;
  return join(std::vector<std::string>(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(*i)), "/");
}

std::optional<fs::path> log_directory(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return std::nullopt;
  // has_relative_path turns false at the root, whose parent is itself; without that test the climb
  // would not end.
  for (fs::path folder = absolute.parent_path(); folder.has_relative_path(); folder = folder.parent_path()) {
    if (!step_of_folder(folder.filename().string())) continue;
    const fs::path logs = folder.parent_path() / "logs";
    if (fs::is_directory(logs, ec)) return logs;
    // The innermost step folder settles the run. Climbing on could pick up the logs of an outer,
    // unrelated run.
    return std::nullopt;
  }
  return std::nullopt;
}

// Category, binning and geometry are required, and an unreadable exposure also rejects the name. A
// missing exposure or filter is written as "expNone" or "filtNone", which keeps the field count at
// five.
std::optional<std::string> config_signature(std::string_view name) {
  const auto category = category_of(name);
  const auto binning = binning_of(name);
  const auto geometry = geometry_of(name);
  if (!category || !binning || !geometry) return std::nullopt;
  const auto exposure = exposure_field(name);
  if (!exposure) return std::nullopt;
  return cat(*category, "|bin", *binning, "|", *geometry, "|", *exposure, "|", filter_field(name));
}

std::optional<std::string> signature_for(std::string_view relative_path) {
  const auto parts = segments(relative_path);
  const std::string& name = parts.back();
  const size_t dot = name.rfind('.');
  // Cuts at the last dot only, so "EXPOSURE-300.00s.xisf" keeps its decimals. The folder's name is
  // used below without any cut.
  if (auto own = config_signature(dot == std::string::npos ? std::string_view(name) : std::string_view(name).substr(0, dot))) {
    return own;
  }
  if (parts.size() >= 2) return config_signature(parts[parts.size() - 2]);
  return std::nullopt;
}

std::string describe_signature(const std::optional<std::string>& signature) {
  if (!signature || signature->empty()) return "-";
  const auto fields = split(*signature, "|");
  // A text that does not split into exactly five fields is shown as it stands.
  if (fields.size() != 5) return *signature;
  std::vector<std::string> parts;
  std::string category = fields[0];
  if (!category.empty() && category[0] >= 'a' && category[0] <= 'z') category[0] = static_cast<char>(category[0] - 32);
  parts.push_back(category);
  // The display order differs from the stored one: filter and exposure come before geometry and
  // binning, and their "None" forms are left out.
  if (fields[4] != "filtNone") parts.emplace_back(without_prefix(fields[4], "filt"));
  if (fields[3] != "expNone") parts.push_back(cat(without_prefix(fields[3], "exp"), " s"));
  parts.push_back(fields[2]);
  parts.push_back(cat("bin ", without_prefix(fields[1], "bin")));
  return join(parts, " \xC2\xB7 ");
}

std::map<std::string, int64_t> master_frame_counts(const fs::path& log_path) {
  std::map<std::string, int64_t> counts;
  // Non-blocking open: a FIFO named like a log must not stall the scan.
  const int fd = ::open(log_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return counts;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st{};
  // Examines the opened descriptor rather than the path, so the checks apply to the very file that
  // is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_LOG_BYTES) return counts;

  bool has_pending = false;
  int64_t pending = 0;
  // Set by a master announcement that found a count pending: the next line names the master.
  std::optional<int64_t> path_count;
  // "Integration of 20 images:" sets pending to 20, "* Writing master Dark frame:" moves it to
  // path_count, and the next line's file name is stored with 20. That line then still goes through
  // the tests below.
  auto visit = [&](std::string_view raw) {
    const std::string_view line = without_time_stamp(raw);
    if (path_count) {
      const std::string path = strip(line);
      if (!path.empty()) counts[utf8(final_component(path))] = *path_count;
      // Cleared even when the line was blank, so a count cannot attach to some later line.
      path_count.reset();
    }
    if (const auto n = integration_count(line)) {
      // A newer count replaces one that no master has claimed.
      has_pending = true;
      pending = *n;
    } else if (announces_master(line)) {
      if (has_pending) path_count = pending;
      // Each count serves one announcement; a second one without a new integration stores nothing.
      has_pending = false;
    } else if (const auto fast = fast_integration(line)) {
      // The fast form carries count and path in one line and leaves the pending state alone. A
      // name seen twice keeps the last count.
      counts[utf8(final_component(fast->second))] = fast->first;
    }
  };

  // Lines end in "\n", "\r\n" or a lone "\r"; one line at a time, never the whole file.
  std::string line;
  char buffer[65536];
  // Kept across reads, so a "\r\n" split between two buffers is still one line end. Taken as two,
  // it would add an empty line that uses up path_count and loses the master.
  bool after_cr = false;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      // A failed read drops the counts gathered so far, so part of a log does not pass for the
      // whole.
      return {};
    }
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      const char c = buffer[i];
      if (c == '\n' && after_cr) {
        after_cr = false;
        continue;
      }
      after_cr = c == '\r';
      if (c == '\n' || c == '\r') {
        visit(line);
        line.clear();
      } else {
        line += c;
      }
    }
  }
  // The last line may lack a line end.
  if (!line.empty()) visit(line);
  return counts;
}

}  // namespace corvane::wbpp
