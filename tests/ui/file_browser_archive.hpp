#pragma once
// The File browser's generated archive: the shared generated archive (bench/generated_archive)
// with what the browser shows besides it: recorded mounts for both volumes, processing outputs,
// a scanner ignore rule and a capture-purpose rule. The benchmark builds it full size; a test
// builds a small one.

#include <cstdint>
#include <string>

#include "db/session.hpp"
#include "generated_archive.hpp"

namespace corvane::test {

// Places in the generated archive worth browsing.
struct BrowserArchive {
  int64_t archive = 0;  // the volume holding most frames and every output
  int64_t copy = 0;     // the volume holding second copies
  std::string top;      // the folder holding one folder per night
  std::string block;    // one capture block's folder (a typical leaf)
};

// Fills the catalogue of `session` (in its transaction) with the shared archive of `shape`
// and `outputs` processing outputs.
BrowserArchive generate_browser_archive(db::Session& session, const bench::ArchiveShape& shape = {},
                                        int outputs = 2000);

}  // namespace corvane::test
