#pragma once
// Deep-sky data files written at test time, and a fixture that points the catalogue at them
// and forgets whatever it loaded when the test ends.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "domain/headers/sky_offsets.hpp"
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

// One galaxy of a test catalogue, placed by its offset in degrees about a centre.
struct SkyObject {
  std::string name;
  double east = 0;
  double north = 0;
  int rank = 1;
  std::string common = "";
};

// Points the deep-sky catalogue at `folder`, holding exactly these objects about (ra0, dec0)
// in this file order (each 3′ × 2′ at 45°, magnitude 10.5) and no supplement.
inline void write_sky(const std::filesystem::path& folder, const std::vector<SkyObject>& objects, double ra0,
                      double dec0) {
  std::string rows = OBJECT_HEADER;
  for (const auto& o : objects) {
    const auto [ra, dec] = sky_offsets::offset_position(ra0, dec0, o.east, o.north);
    char position[64];
    std::snprintf(position, sizeof position, "%.12f\t%.12f", ra, dec);
    rows += "object\t" + o.name + "\t" + o.common + "\t\tG\t" + position + "\t10.5\t3\t2\t45\tUMa\tOpenNGC\t" +
            std::to_string(o.rank) + "\n";
  }
  write_gzip(folder / catalog::CATALOG_FILES[0], rows);
  write_gzip(folder / catalog::CATALOG_FILES[1], OBJECT_HEADER);
  catalog::set_data_folder(folder);
}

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
