#pragma once
// Small FITS files written at test time (through cfitsio, or card by card for damaged ones),
// and a catalogue fixture with sites, described filters, capture blocks and their lights.

#include <fitsio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/archive/archive_fixture.hpp"
#include "util/json.hpp"

namespace corvane::test {

// A header card for `write_image`: a real, a whole number or a text.
using CardValue = std::variant<double, long long, std::string>;
using FitsCards = std::vector<std::pair<std::string, CardValue>>;

// Writes a primary image with cfitsio: `bitpix` as cfitsio names image types (USHORT_IMG
// writes BZERO 32768), axes first the columns, pixel values in file order.
// With `raw_values` the values are stored as given and the scaling cards act only when read.
inline void write_image(const std::filesystem::path& path, int bitpix, std::vector<long> axes,
                        std::vector<double> pixels, const FitsCards& cards = {}, bool raw_values = false) {
  std::filesystem::create_directories(path.parent_path());
  fitsfile* f = nullptr;
  int status = 0;
  ffdkinit(&f, path.c_str(), &status);
  ffcrim(f, bitpix, static_cast<int>(axes.size()), axes.data(), &status);
  for (const auto& [key, value] : cards) {
    if (const auto* number = std::get_if<double>(&value)) {
      double v = *number;
      ffpky(f, TDOUBLE, key.c_str(), &v, nullptr, &status);
    } else if (const auto* whole = std::get_if<long long>(&value)) {
      LONGLONG v = *whole;
      ffpky(f, TLONGLONG, key.c_str(), &v, nullptr, &status);
    } else {
      std::string text = std::get<std::string>(value);
      ffpky(f, TSTRING, key.c_str(), text.data(), nullptr, &status);
    }
  }
  if (raw_values) ffpscl(f, 1.0, 0.0, &status);
  if (!pixels.empty()) ffppr(f, TDOUBLE, 1, static_cast<LONGLONG>(pixels.size()), pixels.data(), &status);
  ffclos(f, &status);
  ASSERT_EQ(status, 0) << "cfitsio could not write " << path;
}

// Pixels of a width × height image from a function of (column, row).
inline std::vector<double> pixels_of(long width, long height, const std::function<double(long, long)>& value) {
  std::vector<double> out;
  out.reserve(static_cast<size_t>(width * height));
  for (long y = 0; y < height; ++y) {
    for (long x = 0; x < width; ++x) out.push_back(value(x, y));
  }
  return out;
}

// A header written card by card (each padded to 80 columns), END added, padded to whole blocks,
// followed by `data_bytes` zero bytes.
inline std::string raw_fits(const std::vector<std::string>& cards, size_t data_bytes = 0) {
  std::string out;
  for (std::string card : cards) {
    card.resize(80, ' ');
    out += card;
  }
  std::string end = "END";
  end.resize(80, ' ');
  out += end;
  out.resize((out.size() + 2879) / 2880 * 2880, ' ');
  out.append(data_bytes, '\0');
  return out;
}

inline std::string card(const std::string& keyword, const std::string& value) {
  std::string text = keyword;
  text.resize(8, ' ');
  std::string padded = value;
  if (padded.size() < 20) padded.insert(0, 20 - padded.size(), ' ');
  return text + "= " + padded;
}

class AssessmentTest : public ArchiveTest {
 protected:
  int64_t site(const std::string& name, double sqm, double latitude = 48.1, double longitude = 11.6,
               std::optional<std::string> zone = "Europe/Berlin") {
    db::ObservingSite s{.name = name, .latitude = latitude, .longitude = longitude, .sqm = sqm, .timezone = zone};
    db::insert(db(), s);
    return s.id;
  }
  void describe(const std::string& raw_name, const std::string& kind, std::optional<Json> lines,
                std::optional<double> width = std::nullopt) {
    db::FilterDefinition d{.raw_name = raw_name, .kind = kind, .lines = std::move(lines), .effective_width_nm = width};
    db::insert(db(), d);
  }
  void describe_duo(const std::string& raw_name, double bandwidth = 7.0) {
    describe(raw_name, "dual",
             Json::array({Json{{"line", "Ha"}, {"center_nm", 656.3}, {"bandwidth_nm", bandwidth}},
                          Json{{"line", "OIII"}, {"center_nm", 500.7}, {"bandwidth_nm", bandwidth}}}));
  }
  int64_t light(int64_t block_id, const std::string& captured_at, double seconds, const std::string& filter,
                double ra = 83.82, double dec = -5.39) {
    return frame({.session_id = block_id,
                  .captured_at = captured_at,
                  .frame_type = "light",
                  .exposure_seconds = seconds,
                  .filter = filter,
                  .frame_ra_deg = ra,
                  .frame_dec_deg = dec});
  }
  db::Frame stored(int64_t frame_id) { return *db::get<db::Frame>(db(), frame_id); }
  void set_verdict(int64_t frame_id, const std::string& status, const std::string& source,
                   std::optional<std::string> reason = std::nullopt, std::optional<Json> detail = std::nullopt) {
    db::Frame f = stored(frame_id);
    f.analysis_status = status;
    f.analysis_status_source = source;
    f.analysis_status_reason = std::move(reason);
    f.analysis_detail = std::move(detail);
    db::update(db(), f);
  }
};

}  // namespace corvane::test
