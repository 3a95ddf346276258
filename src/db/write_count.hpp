#pragma once
// How many write transactions the sessions of this process have ended (committed or rolled
// back), counted once each has ended. A reader that keeps a copy of catalogue rows notes the
// count before it reads them; a different count later means the copy may be out of date.

#include <cstdint>

namespace corvane::db {

uint64_t write_transactions_ended();

}  // namespace corvane::db
