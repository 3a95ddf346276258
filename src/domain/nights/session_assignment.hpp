#pragma once
// Setup and site assignment of capture blocks (`session` rows).

#include <cstdint>

#include "db/session.hpp"

namespace corvane::session_assignment {

// The number of capture blocks that hold at least one raw light (auxiliary lights included)
// and lack a setup or a site: the blocks the Sessions page marks incomplete. Reads only.
int64_t outstanding_blocks(db::Session& db);

}  // namespace corvane::session_assignment
