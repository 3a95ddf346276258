#pragma once
// The four pots a raw light falls into by its stored per-line verdict, computed on every read and
// stored nowhere: "keep" (every line usable), "partial", "reject" (no line usable) and
// "unassessed" (no verdict of the window assessment with lines: never judged, judged by hand, or
// judged without lines). The quarantine runs and the project read model sort lights by them.
// Reads run in the caller's session; the pure functions are safe on any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "util/json.hpp"

namespace corvane::quarantine_pots {

inline constexpr std::string_view POT_KEEP = "keep";
inline constexpr std::string_view POT_PARTIAL = "partial";
inline constexpr std::string_view POT_REJECT = "reject";
inline constexpr std::string_view POT_UNASSESSED = "unassessed";
// Every list of pot totals follows this order.
inline constexpr std::array<std::string_view, 4> POTS{POT_KEEP, POT_PARTIAL, POT_REJECT, POT_UNASSESSED};
inline constexpr std::array<std::string_view, 4> POT_LABELS{"every line usable", "some lines usable", "no line usable",
                                                            "not assessed"};

// The English label of a pot; empty for a text that is no pot.
std::string_view pot_label(std::string_view pot);

// A light's pot and its line names in the verdict's order.
struct Pot {
  std::string pot{POT_UNASSESSED};
  std::vector<std::string> usable_lines;
  std::vector<std::string> unusable_lines;
  bool operator==(const Pot&) const = default;
};

// Only a "talix_window" verdict whose detail is an object with a non-empty "lines" list is
// sorted; a line counts as usable only when its "usable" is true. Anything else is unassessed
// with no lines. Pure.
Pot pot_of(const std::optional<std::string>& source, const std::optional<Json>& detail);

// The totals of one pot.
struct PotSummary {
  std::string pot;
  int64_t frames = 0;
  double seconds = 0.0;  // a missing exposure adds 0
  int64_t quarantined = 0;

  std::string label() const { return std::string(pot_label(pot)); }
  bool operator==(const PotSummary&) const = default;
};

// One raw light and its pot.
struct FramePot {
  int64_t frame_id = 0;
  std::string pot{POT_UNASSESSED};
  std::optional<std::string> filter_name;
  std::vector<std::string> usable_lines;
  std::vector<std::string> unusable_lines;
  double exposure_seconds = 0.0;  // a missing exposure counts as 0
  bool quarantined = false;

  // "Ha only (OIII out)", "none of Ha, OIII", "Ha, OIII", "not assessed".
  std::string summary() const;
  bool operator==(const FramePot&) const = default;
};

// One entry per raw science light of the archive, or of one project, in no defined order. Reads
// six columns in one query.
std::vector<FramePot> frame_pots(db::Session& db, std::optional<int64_t> project_id = std::nullopt);

// Four zero totals in `POTS` order, and the count of one light added to the total of its pot.
std::vector<PotSummary> empty_totals();
void add_to_totals(std::vector<PotSummary>& totals, std::string_view pot, double seconds, bool quarantined);

// Exactly four rows in `POTS` order over the raw science lights of the archive, or of one
// project when an id is given; a pot without lights is listed with zeros.
std::vector<PotSummary> summary(db::Session& db, std::optional<int64_t> project_id = std::nullopt);

// A stored verdict detail column read without trusting it: SQL NULL and malformed JSON text both
// give nothing, so one damaged row never stops a read.
std::optional<Json> stored_detail(const db::Row& row, size_t column);

// A stored verdict read for its pot and, beside each usable line, its "bandwidth_nm" when that is
// a number.
struct StoredVerdict {
  Pot pot;
  std::vector<std::optional<double>> usable_bandwidths;
  bool operator==(const StoredVerdict&) const = default;
};

// `pot_of` over `stored_detail` of a verdict with this source, without building the whole
// detail: a window verdict carries its configuration and measurements, and reads over every
// light would spend most of their time building values they never look at.
StoredVerdict stored_verdict(const std::optional<std::string>& source, const db::Row& row, size_t column);
StoredVerdict stored_verdict(const std::optional<std::string>& source, std::string_view detail);

}  // namespace corvane::quarantine_pots
