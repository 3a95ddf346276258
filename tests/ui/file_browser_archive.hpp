#pragma once
// A generated archive for the File browser: frames in capture blocks filed under projects,
// spread over two volumes, with darks, processing outputs, imports and scanner rules, written
// through the catalogue records. The benchmark builds it full size; a test builds a small one.

#include <cstdint>
#include <string>

#include "db/session.hpp"

namespace corvane::test {

struct ArchiveShape {
  int frames = 100000;
  int blocks = 3000;
  int outputs = 2000;
  int imports = 20;
};

// Places in the generated archive worth browsing.
struct GeneratedArchive {
  int64_t archive = 0;     // the volume holding two thirds of the blocks and the outputs
  int64_t copy = 0;        // the other volume
  std::string top;         // the folder holding one folder per project
  std::string night;       // one night's folder of one filter (a typical leaf)
  int64_t first_import = 0;
};

// Fills the catalogue of `session` (in its transaction).
GeneratedArchive generate_archive(db::Session& session, const ArchiveShape& shape = {});

}  // namespace corvane::test
