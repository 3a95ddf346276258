#pragma once
// The window assessment: every raw light of the chosen capture blocks is laid against the
// modelled window of each line its filter passes, and the frame gets one verdict (kept or
// excluded), its source, a readable reason and a detail record with the per-line verdicts and
// every input behind them. A verdict made by hand is never written; an earlier window verdict
// whose input has gone is withdrawn. Nothing moves or deletes a file.
//
// `assess` holds the catalogue activity from its first read to its final flush, so no other
// writer can slip in between a verdict and its write; it runs in the caller's session on the
// caller's thread and never commits. Errors (CatalogueBusy, catalogue errors, a position the
// ephemeris refuses) pass to the caller, whose rollback keeps every earlier verdict.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/archive/verdicts.hpp"
#include "domain/reference/target_identification.hpp"
#include "domain/sky/night.hpp"
#include "domain/sky/settings.hpp"
#include "util/json.hpp"

namespace corvane::assessment {

using verdicts::SOURCE;
using verdicts::SOURCE_AUTO;
using verdicts::SOURCE_MANUAL;
using verdicts::STATUS_EXCLUDED;
using verdicts::STATUS_INCLUDED;

inline constexpr std::string_view MODEL = "talix_window";
// A verdict was actually made.
inline constexpr std::array<std::string_view, 2> DECIDED_SOURCES{SOURCE, SOURCE_MANUAL};
// This assessment may write the frame; every other source is protected.
inline constexpr std::array<std::string_view, 2> OVERWRITABLE_SOURCES{SOURCE_AUTO, SOURCE};

inline constexpr std::string_view SKY_MODELLED = "modelled";
inline constexpr std::string_view SKY_MEASURED = "measured";

// Skip reasons, stored and counted, in the order they are tested.
inline constexpr std::string_view SKIP_NO_SITE = "no observing site";
inline constexpr std::string_view SKIP_NO_NIGHT = "no night date";
inline constexpr std::string_view SKIP_NO_POINTING = "no pointing";
inline constexpr std::string_view SKIP_FILTER = "filter not described";
inline constexpr std::string_view SKIP_NO_TIME = "no timestamp";
inline constexpr std::string_view SKIP_OUTSIDE = "outside the computed night";
inline constexpr std::string_view NOT_ASSESSED_PREFIX = "not assessed: ";
inline constexpr std::string_view REASON_OUTLIER = "background far above the rest of its night";

bool is_overwritable(std::string_view source);
bool is_decided(std::string_view source);

// What one line of one filter says about one light.
struct LineVerdict {
  std::string line;
  double bandwidth_nm = 0.0;
  double window_minutes = 0.0;
  double coverage = 0.0;  // share of the exposure inside the window, 0 to 1
  bool usable = false;
  std::string sky_source{SKY_MODELLED};
  std::optional<double> measured_mag;
  std::optional<double> threshold_mag;
  std::optional<double> error_mag;

  // A measured verdict inside its own error bar is not decisive: the flag still follows it,
  // but figures report it as undecided.
  bool decisive() const;
  // The line object of the detail record.
  Json as_record() const;
  bool operator==(const LineVerdict&) const = default;
};

// What one run did, in the terms the interface reports. Every project light of a block in scope
// is counted once in included, excluded, protected_lights or unassessed.
struct AssessmentResult {
  int64_t sessions = 0;                             // blocks that were modelled
  std::map<std::string, int64_t> sessions_skipped;  // block-level skip reason → blocks
  int64_t included = 0;
  int64_t excluded = 0;
  int64_t unassessed = 0;        // lights passed through a skip
  int64_t reset = 0;             // earlier window verdicts withdrawn by a skip
  int64_t protected_lights = 0;  // left alone because of their source (`protected` is a keyword)
  double seconds_total = 0.0;    // lights of modelled blocks, protected ones included
  double seconds_included = 0.0;
  double seconds_unassessed = 0.0;  // every skipped light, also those of skipped blocks
  // "<filter name> / <line>" → (usable seconds, total seconds)
  std::map<std::string, std::pair<double, double>> per_line;
  int64_t measured_lines = 0;
  int64_t undecided_lines = 0;
  std::map<std::string, int64_t> skipped_frames;  // skip reason → lights
  std::vector<std::string> notes;                 // sites too bright for a band; each text once, first seen first
  // The run's time stamp written into every verdict; stamped by the first block judged.
  std::string computed_at;

  double usable_fraction() const;
  bool operator==(const AssessmentResult&) const = default;
};

// Called after each block: (blocks done from 1, blocks in all, block id, night label or "").
using Progress = std::function<void(int64_t, int64_t, int64_t, const std::string&)>;

// Judges every raw project light of all blocks, or of the listed ones (an empty list judges
// nothing). Settings absent: the stored ones. Flushes; the caller commits.
AssessmentResult assess(db::Session& db, const std::optional<std::vector<int64_t>>& session_ids = std::nullopt,
                        const std::optional<settings::AssessmentSettings>& settings = std::nullopt,
                        const Progress& progress = {});

// Filter definitions by raw name, and background z-scores by frame id.
using FilterDefinitions = std::map<std::string, db::FilterDefinition, std::less<>>;
using BackgroundScores = std::map<int64_t, double>;

// Judges one block into `result`, reading its frames from the catalogue.
void assess_session(db::Session& db, const db::ObservingSession& session, const std::vector<db::ObservingSite>& sites,
                    const settings::AssessmentSettings& settings, AssessmentResult& result,
                    const FilterDefinitions& filters, const BackgroundScores& background_z);

// The capture time to capture time plus exposure (absent counts as 0), epoch ms; absent when
// the capture time is empty or unreadable (a time without an offset is UTC).
std::optional<night::Interval> exposure_interval(const db::Frame& frame);

struct TargetPosition {
  std::optional<double> ra_deg;
  std::optional<double> dec_deg;
  std::string source;  // "frames", "project" or "none"
  bool operator==(const TargetPosition&) const = default;
};
// The block's field centre from its raw lights, else its project's stored position.
TargetPosition target_position(db::Session& db, const db::ObservingSession& session);
// The same from a field centre the caller already worked out from the block's raw lights.
TargetPosition target_position(db::Session& db, const db::ObservingSession& session,
                               const target_identification::Pointing& centre);

// The block's stored night label when not empty; else the first light whose capture time and
// longitude (its own, else the block's) give one; else absent.
std::optional<std::string> night_date_for(const db::ObservingSession& session, const std::vector<db::Frame>& lights);
// The same for callers that hold only each light's capture time and longitude.
struct CaptureMoment {
  std::optional<std::string> captured_at;
  std::optional<double> site_lon;
};
std::optional<std::string> night_date_for(const db::ObservingSession& session,
                                          const std::vector<CaptureMoment>& lights);

// Line key → (measured brightness, uncertainty or 0) from the frame's measured sky record; a
// later entry for a line replaces an earlier one.
std::map<std::string, std::pair<double, double>> measured_lines(const db::Frame& frame);

}  // namespace corvane::assessment
