// Writes the generated 100,000-frame archive into a new catalogue at PATH, for scripts that time
// the whole program on it (bench/render.sh). Not a benchmark of its own.
#include <cstdio>
#include <filesystem>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "generated_archive.hpp"

int main(int argc, char** argv) {
  using namespace corvane;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CATALOGUE\n", argv[0]);
    return 2;
  }
  const std::filesystem::path path = std::filesystem::absolute(argv[1]);
  if (std::filesystem::exists(path)) {
    std::fprintf(stderr, "%s exists already\n", argv[1]);
    return 1;
  }
  std::filesystem::create_directories(path.parent_path());
  auto engine = db::create_db_engine(path);
  db::session_scope(engine, [](db::Session& s) { bench::fill_archive(s); });
  engine->dispose();
  return 0;
}
