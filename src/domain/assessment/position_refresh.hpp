#pragma once
// Stored sky positions derived again from the stored headers, once for each new derivation
// rule. The catalogue keeps every frame's whole header, so a changed rule is applied without
// opening a file; the rule the catalogue has reached is kept in the setting row
// "frame_position_rule". Automatic results that rested on a block pointing that moved are
// withdrawn; nothing a person decided (projects, blocks, setups, hand verdicts) changes.
//
// Both operations run in the caller's session inside one savepoint, flush and never commit:
// positions, withdrawals and the rule marker are kept together or rolled back together. A write
// refused because another writer owns the catalogue raises CatalogueBusy.

#include <cstdint>
#include <optional>
#include <string_view>

#include "db/session.hpp"

namespace corvane::position_refresh {

inline constexpr std::string_view SETTINGS_KEY = "frame_position_rule";
// 1: the first derivation; 2: a plate solution's centre before the "RA"/"DEC" keywords;
// 3: world-coordinate units normalised to degrees, and a position withdrawn where the declared
// units cannot carry one.
inline constexpr int64_t CURRENT_RULE = 3;
// Rows read, looked up and written per statement.
inline constexpr int64_t BATCH = 500;
// Positions closer than this (degrees, per coordinate) count as unchanged.
inline constexpr double SAME_DEGREES = 1e-06;

// The re-derivation once per rule: absent when the catalogue is already at CURRENT_RULE (one
// read of the row, no header); otherwise the number of frames whose position changed, with the
// marker {"rule": 3} stored in the same savepoint.
std::optional<int64_t> refresh_once(db::Session& db);

// The re-derivation alone, without looking at or writing the marker; the number of frames
// whose position changed.
int64_t refresh(db::Session& db);

namespace detail {
// Stored headers read by re-derivations in this process, for tests that show none is read.
int64_t headers_read();
}  // namespace detail

}  // namespace corvane::position_refresh
