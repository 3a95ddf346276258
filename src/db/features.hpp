#pragma once
// The switch of the optional window assessment (TALIX), one `app_setting` row. Turning it off
// or on writes only that row: nothing stored is removed or recomputed.

#include "db/session.hpp"

namespace corvane::db::features {

inline constexpr const char* SETTINGS_KEY = "features";

struct Features {
  bool talix = false;
  bool operator==(const Features&) const = default;
};
inline constexpr Features DEFAULTS{};

// The stored switch, field by field over the defaults; a missing row or a value that is not a
// JSON object reads as the defaults. Members count by their JSON truth value.
Features load(Session& session);
// Writes every field into the "features" row (created when missing); the caller commits.
Features save(Session& session, const Features& features);
bool talix_enabled(Session& session);

}  // namespace corvane::db::features
