#pragma once
// Deep-sky data files written at test time, and a fixture that points the catalogue at them
// and forgets whatever it loaded when the test ends.

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "domain/reference/catalog.hpp"
#include "support/profile.hpp"

namespace corvane::test {

inline std::string gzip_bytes(std::string_view text) {
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, static_cast<uLong>(text.size())) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

inline void write_gzip(const std::filesystem::path& path, std::string_view text) { write_file(path, gzip_bytes(text)); }

// The object files' columns in the order the fixtures write them.
inline constexpr const char* OBJECT_HEADER =
    "kind\tname\tnames\taliases\ttype\tra_deg\tdec_deg\tmag\tmajor_arcmin\tminor_arcmin\tpa_"
    "deg\tconst\tcatalog\trank\n";

class CatalogFilesTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    folder_ = root() / "sky data";
    std::filesystem::create_directories(folder_);
    catalog::set_data_folder(folder_);
  }
  void TearDown() override {
    catalog::set_data_folder(std::nullopt);
    ProfileTest::TearDown();
  }
  const std::filesystem::path& folder() const { return folder_; }
  void write_objects(std::string_view openngc, std::string_view supplement) {
    write_gzip(folder_ / catalog::CATALOG_FILES[0], openngc);
    write_gzip(folder_ / catalog::CATALOG_FILES[1], supplement);
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace corvane::test
