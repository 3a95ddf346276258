/*
 * Measures sky level and noise from a frame's pixels, stores the figures as JSON on the frame, and
 * later judges frames against one another. measure_archive() lists the candidates and puts each
 * one it can find through measure_file(), where a Pass scans the rows once and its samples are
 * then clipped down to a background. Samples of whole numbers in a modest range are clipped on a
 * histogram, others by selection over the values themselves. frame_quality() reads the stored JSON
 * back and scores each frame within its session and filter, and session_quality() condenses those
 * scores, so both see only frames measured earlier.
 */
#include "domain/assessment/quality.hpp"

#include <QList>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <span>
#include <system_error>
#include <type_traits>

#include "domain/archive/raw_data.hpp"
#include "domain/assessment/fits_image.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::quality {

namespace detail {

// Partitions around the middle instead of sorting, so the caller's vector comes back in another
// order. For an even count the lower middle value is the largest of the front half: {4, 1, 3, 2}
// gives mid 2, upper 3, lower 2 and a median of 2.5. The values must hold no NaN, which would
// break the ordering nth_element relies on.
double median(std::vector<double>& values) {
  if (values.empty()) throw ValueError("median of no values");
  const size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
  const double upper = values[mid];
  if (values.size() % 2 == 1) return upper;
  const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
  return (lower + upper) / 2.0;
}

namespace {

// Compensated sum: the level must resolve the sky far below one digitiser step.
double mean(const std::vector<double>& values) {
  double sum = 0.0;
  double carry = 0.0;
  for (const double v : values) {
    const double t = sum + v;
    // Recovers what the addition rounded away, taking it from the operand of smaller magnitude. In
    // doubles 1e16 + 1 gives 1e16 again; the lost 1 lands in carry and is added back at the end.
    carry += std::abs(sum) >= std::abs(v) ? (sum - t) + v : (v - t) + sum;
    sum = t;
  }
  return (sum + carry) / static_cast<double>(values.size());
}

// Median and robust sigma of the sample; `scratch` is reused for the deviations.
std::pair<double, double> centre_and_spread(std::vector<double>& sample, std::vector<double>& scratch) {
  const double centre = median(sample);
  scratch.resize(sample.size());
  // median() has reordered the sample, so a deviation no longer belongs to a known pixel; that is
  // harmless here because only the median of the deviations is used.
  for (size_t i = 0; i < sample.size(); ++i) scratch[i] = std::abs(sample[i] - centre);
  return {centre, median(scratch) * MAD_TO_SIGMA};
}

}  // namespace

namespace {

// The same clipping on a histogram, for samples of whole numbers in a modest range (every
// integer camera frame): each pass costs the range instead of a selection over the sample.
// Medians are exact, so the result is the one the general path gives.
class Histogram {
 public:
  // False when the values are not all whole numbers within a range of HISTOGRAM_RANGE.
  bool fill(const std::vector<double>& values) {
    constexpr double LIMIT = 1099511627776.0;  // 2^40: halves and sums stay exact
    // The first value seeds both ends of the range, so the vector must not be empty;
    // robust_background() rejects that case beforehand.
    double lo = values.front();
    double hi = values.front();
    for (const double v : values) {
      // A round trip through a 64-bit integer tests for a whole number without a library call.
      if (!(std::abs(v) <= LIMIT) || static_cast<double>(static_cast<int64_t>(v)) != v) return false;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    // Values from 100 to 1,048,675 span 1,048,575 and just fit, taking 1,048,576 bins. One step
    // wider is refused, and the caller falls back to working on the values.
    if (hi - lo >= HISTOGRAM_RANGE) return false;
    lo_ = static_cast<int64_t>(lo);
    counts_.assign(static_cast<size_t>(hi - lo) + 1, 0);
    for (const double v : values) ++counts_[static_cast<size_t>(static_cast<int64_t>(v) - lo_)];
    first_ = 0;
    last_ = counts_.size() - 1;
    n_ = static_cast<int64_t>(values.size());
    return true;
  }

  // Counts of the whole numbers from `lo` on, as a pass over integer rows collects them.
  void adopt(int64_t lo, std::vector<int64_t> counts) {
    lo_ = lo;
    counts_ = std::move(counts);
    n_ = 0;
    // The two ends close in on the occupied bins, so later loops skip the empty stretches on
    // either side. If every count is zero, size() is 0 and run() must not be called, since it
    // divides by that number.
    first_ = counts_.size();
    last_ = 0;
    for (size_t i = 0; i < counts_.size(); ++i) {
      if (counts_[i] == 0) continue;
      n_ += counts_[i];
      first_ = std::min(first_, i);
      last_ = i;
    }
  }
  int64_t size() const { return n_; }

  Background run() {
    auto [centre, spread] = centre_and_spread();
    for (int pass = 0; pass < CLIP_PASSES; ++pass) {
      if (!(spread > 0.0)) break;
      const double limit = CLIP_SIGMA * spread;
      size_t first = last_ + 1;
      size_t last = 0;
      int64_t kept = 0;
      for (size_t i = first_; i <= last_; ++i) {
        if (counts_[i] == 0 || !(std::abs(value(i) - centre) <= limit)) continue;
        first = std::min(first, i);
        last = i;
        kept += counts_[i];
      }
      // When nothing lies within the limit, the bins and statistics of the previous pass stay in
      // force.
      if (kept == 0) break;
      // What the limit keeps is one run of bins around the centre.
      first_ = first;
      last_ = last;
      n_ = kept;
      std::tie(centre, spread) = centre_and_spread();
    }
    int64_t sum = 0;  // offsets from the lowest bin: below 2^20 × 2^31
    for (size_t i = first_; i <= last_; ++i) sum += static_cast<int64_t>(i) * counts_[i];
    // The level is the mean of the surviving pixels, not their median, so it can fall between
    // whole numbers. Summing bin offsets stays in integers up to the one division: lo_ 1000 with
    // counts 1, 2, 1 gives a sum of 4 over 4 pixels, hence 1001.
    return {static_cast<double>(lo_) + static_cast<double>(sum) / static_cast<double>(n_), spread};
  }

 private:
  static constexpr double HISTOGRAM_RANGE = 1 << 20;

  double value(size_t i) const { return static_cast<double>(lo_ + static_cast<int64_t>(i)); }

  // The bin holding the element of zero-based rank `rank` in a histogram.
  static size_t at_rank(const std::vector<int64_t>& counts, size_t first, size_t last, int64_t rank) {
    // With counts 2, 0, 3, ranks 0 and 1 fall in bin 0 and ranks 2 to 4 in bin 2; an empty bin is
    // never returned for a rank below the total.
    int64_t seen = 0;
    for (size_t i = first; i <= last; ++i) {
      seen += counts[i];
      if (seen > rank) return i;
    }
    return last;
  }

  // Worked through for the values 10, 10, 13, 14: upper is bin 3 and lower is bin 0, so centre2 is
  // 23 and the centre 11.5. The doubled deviations are 3, 3, 3, 5, both middle ranks give 3, and
  // mad becomes 6 / 4 = 1.5.
  std::pair<double, double> centre_and_spread() {
    // Twice the centre is a whole number whether the count is odd or even.
    const size_t upper = at_rank(counts_, first_, last_, n_ / 2);
    const size_t lower = n_ % 2 ? upper : at_rank(counts_, first_, last_, n_ / 2 - 1);
    const int64_t centre2 = 2 * lo_ + static_cast<int64_t>(lower + upper);
    // Deviations in half units: |2v − 2c|.
    const auto deviation2 = [&](size_t i) {
      const int64_t d = 2 * (lo_ + static_cast<int64_t>(i)) - centre2;
      return static_cast<size_t>(d < 0 ? -d : d);
    };
    // Deviation grows with the distance from the centre, so one of the two end bins has the
    // largest, and the array sized by it covers every bin between them.
    const size_t widest = std::max(deviation2(first_), deviation2(last_));
    deviations_.assign(widest + 1, 0);
    for (size_t i = first_; i <= last_; ++i) deviations_[deviation2(i)] += counts_[i];
    const size_t d_upper = at_rank(deviations_, 0, widest, n_ / 2);
    const size_t d_lower = n_ % 2 ? d_upper : at_rank(deviations_, 0, widest, n_ / 2 - 1);
    // Divided by 2 to average the two middle ranks and by 2 again because the deviations are
    // counted in half units.
    const double mad = static_cast<double>(d_lower + d_upper) / 4.0;
    return {static_cast<double>(centre2) / 2.0, mad * MAD_TO_SIGMA};
  }

  int64_t lo_ = 0;
  std::vector<int64_t> counts_;
  std::vector<int64_t> deviations_;
  size_t first_ = 0;
  size_t last_ = 0;
  int64_t n_ = 0;
};

}  // namespace

// Takes its own vector because clipping reorders and erases the values. Each pass drops what lies
// further than CLIP_SIGMA spreads from the centre and measures the rest again; a spread of zero
// ends the passes early, as the limit would then keep only the centre itself.
Background robust_background(std::vector<double> values) {
  if (values.empty()) throw ValueError("too few pixels to measure");
  if (Histogram histogram; histogram.fill(values)) return histogram.run();
  std::vector<double> scratch;
  auto [centre, spread] = centre_and_spread(values, scratch);
  for (int pass = 0; pass < CLIP_PASSES; ++pass) {
    if (!(spread > 0.0)) break;
    const double limit = CLIP_SIGMA * spread;
    const double c = centre;
    // Counted before anything is erased, so a pass that would leave nothing can stop with the
    // sample intact and mean() is never given an empty one.
    const auto kept = static_cast<size_t>(
        std::count_if(values.begin(), values.end(), [&](double v) { return std::abs(v - c) <= limit; }));
    if (kept == 0) break;
    values.erase(std::remove_if(values.begin(), values.end(), [&](double v) { return !(std::abs(v - c) <= limit); }),
                 values.end());
    std::tie(centre, spread) = centre_and_spread(values, scratch);
  }
  return {mean(values), spread};
}

// Scores each value by its distance from the median in units of spread. The spread comes from the
// median deviation, or, if that is zero, from the quartiles, and failing those from the smallest
// gap between different values. Fewer than three values, or a spread still at zero after the
// floors, give all zeros.
std::vector<double> robust_z(const std::vector<double>& values, double relative_floor, double absolute_floor) {
  std::vector<double> scores(values.size(), 0.0);
  const size_t n = values.size();
  if (n < 3) return scores;
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const double centre = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
  std::vector<double> deviations(n);
  for (size_t i = 0; i < n; ++i) deviations[i] = std::abs(values[i] - centre);
  double spread = median(deviations) * MAD_TO_SIGMA;
  if (!(spread > 0.0)) spread = (sorted[n * 3 / 4] - sorted[n / 4]) / 1.349;  // quartiles without interpolation
  if (!(spread > 0.0)) {
    // Reached when at least half the values coincide. For 10, 10, 10, 10, 14 the median deviation
    // and the quartile distance are both 0, so the step of 4 becomes the spread, and with both
    // floors at zero the odd value scores 1.
    double step = 0.0;
    for (size_t i = 1; i < n; ++i) {
      const double d = sorted[i] - sorted[i - 1];
      if (d > 0.0 && (step == 0.0 || d < step)) step = d;
    }
    spread = step;
  }
  // The floors keep tiny scatter from turning into large scores: with a centre of 1000 and a
  // relative floor of 0.01 the spread is at least 10, so 1005 scores no more than 0.5.
  spread = std::max({spread, relative_floor * std::abs(centre), absolute_floor});
  if (!(spread > 0.0)) return scores;
  for (size_t i = 0; i < n; ++i) scores[i] = (values[i] - centre) / spread;
  return scores;
}

}  // namespace detail

namespace {

using detail::Background;
using detail::robust_background;

std::optional<Json> tolerant_json(const db::Row& row, size_t i) {
  try {
    return row.opt_json(i);
  } catch (const ValueError&) {
    return std::nullopt;  // not JSON: counts as absent
  }
}

std::optional<double> number_member(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// The pattern's characters, each lower-cased; empty unless there are exactly four.
std::vector<std::string> cell_letters(const std::optional<std::string>& pattern) {
  if (!pattern) return {};
  // Counts code points, not bytes, so a character outside ASCII is still one letter. Lower-casing
  // makes "RGGB" and "rggb" give the same r, g, g, b, from which measure_file() builds its record
  // keys.
  const QList<uint> points = QString::fromStdString(*pattern).toUcs4();
  if (points.size() != 4) return {};
  std::vector<std::string> letters;
  for (const uint point : points) {
    const char32_t c = static_cast<char32_t>(point);
    letters.push_back(to_lower(QString::fromUcs4(&c, 1).toStdString()));
  }
  return letters;
}

// What one pass over the rows collects: the largest finite value, how often it occurs and how
// many values are finite (over every pixel), and the samples (every 4th row and column, or
// every 8th of each mosaic position). Rows come as reals, or as whole numbers where the reader
// can deliver them so, which needs no test for NaN and scans much faster.
class Pass {
 public:
  // `binned`: rows of 8 or 16 bits, whose samples are counted per value instead of kept.
  Pass(const fits_image::Shape& shape, bool cells, bool binned, int64_t bin_low, size_t bins)
      : cells_(cells), binned_(binned), bin_low_(bin_low) {
    // Rounds up because sampling starts at index 0: 10 rows at a step of 4 yield rows 0, 4 and 8,
    // which is 3.
    const auto every = [](int64_t n, int64_t step) { return static_cast<size_t>((n + step - 1) / step); };
    const size_t per_sample = cells_ ? every(shape.height, 8) * every(shape.width, 8)
                                     : every(shape.height, SAMPLE_STRIDE) * every(shape.width, SAMPLE_STRIDE);
    for (size_t i = 0; i < (cells_ ? 4 : 1); ++i) {
      if (binned_) {
        counts_[i].assign(bins, 0);
      } else {
        samples_[i].reserve(per_sample);
      }
    }
  }

  template <class T>
  void add(int64_t y, const std::vector<T>& row) {
    scan(row);
    if (cells_) {
      // Every second row and column of one mosaic position, then every fourth of those.
      const int64_t dr = y % (2 * SAMPLE_STRIDE);
      // With a stride of 4 the rows repeat every 8. Rows 0, 8, 16 feed positions 0 and 1, rows 1,
      // 9, 17 feed positions 2 and 3, and within a row the even position takes columns 0, 8, 16
      // and the odd one columns 1, 9, 17.
      if (dr < 2) {
        for (size_t dc = 0; dc < 2; ++dc) take(static_cast<size_t>(dr) * 2 + dc, row, dc, 2 * SAMPLE_STRIDE);
      }
    } else if (y % SAMPLE_STRIDE == 0) {
      take(0, row, 0, SAMPLE_STRIDE);
    }
  }

  double maximum() const { return maximum_; }
  int64_t at_maximum() const { return at_maximum_; }
  int64_t finite() const { return finite_; }

  // The clipped background of sample `i` (a mosaic position, or 0 for the whole frame).
  Background background(size_t i) {
    // The sample is moved out, so ask once per position and only after the last row has been
    // added.
    if (!binned_) return robust_background(std::move(samples_[i]));
    detail::Histogram histogram;
    histogram.adopt(bin_low_, std::move(counts_[i]));
    if (histogram.size() == 0) throw ValueError("too few pixels to measure");
    return histogram.run();
  }

 private:
  // NaN fails the comparison and an infinity exceeds the largest finite double, so one test
  // refuses both.
  static bool finite_value(double v) { return std::abs(v) <= std::numeric_limits<double>::max(); }

  template <class T>
  void take(size_t i, const std::vector<T>& from, size_t start, size_t step) {
    if constexpr (std::is_floating_point_v<T>) {
      for (size_t x = start; x < from.size(); x += step) {
        if (finite_value(from[x])) samples_[i].push_back(from[x]);
      }
    } else if (binned_) {
      std::vector<int64_t>& counts = counts_[i];
      // The bins must cover the whole range of T, because the index is not checked. For 16-bit
      // signed rows bin_low_ is -32768, so -32768 goes to bin 0 and 32767 to bin 65535.
      for (size_t x = start; x < from.size(); x += step) ++counts[static_cast<size_t>(from[x] - bin_low_)];
    } else {
      for (size_t x = start; x < from.size(); x += step) samples_[i].push_back(static_cast<double>(from[x]));
    }
  }

  // Fixed blocks of lanes that the compiler turns into vector operations: the maxima first,
  // then, only when the row reaches the largest value so far, the count of that value. NaN
  // and the infinities are kept out of real rows.
  template <class T>
  void scan(const std::vector<T>& row) {
    constexpr bool REAL = std::is_floating_point_v<T>;
    constexpr T LOW = REAL ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::lowest();
    constexpr size_t LANES = 16;
    const T* p = row.data();
    const size_t n = row.size();
    const size_t blocked = n - n % LANES;

    std::array<T, LANES> lane_maximum;
    lane_maximum.fill(LOW);
    std::array<uint32_t, LANES> lane_finite{};  // a lane sees fewer than 2^32 values of a row
    for (size_t i = 0; i < blocked; i += LANES) {
      for (size_t k = 0; k < LANES; ++k) {
        const T x = p[i + k];
        if constexpr (REAL) {
          const bool ok = finite_value(x);
          lane_finite[k] += ok;
          // A non-finite value is swapped for the lowest one instead of being skipped, so every
          // lane does the same work and the value cannot win the maximum.
          const T kept = ok ? x : LOW;
          lane_maximum[k] = kept > lane_maximum[k] ? kept : lane_maximum[k];
        } else {
          lane_maximum[k] = x > lane_maximum[k] ? x : lane_maximum[k];
        }
      }
    }
    T row_maximum = LOW;
    int64_t row_finite = 0;
    for (size_t k = 0; k < LANES; ++k) {
      row_maximum = std::max(row_maximum, lane_maximum[k]);
      row_finite += lane_finite[k];
    }
    // The values left over after the last full block: a row of 100 has 96 in lanes and 4 here.
    for (size_t i = blocked; i < n; ++i) {
      const bool ok = REAL ? finite_value(static_cast<double>(p[i])) : true;
      row_finite += ok;
      if (ok && p[i] > row_maximum) row_maximum = p[i];
    }
    if constexpr (!REAL) row_finite = static_cast<int64_t>(n);
    // A row without a finite value has no maximum to offer and must not reach the count below.
    if (row_finite == 0) return;
    finite_ += row_finite;
    if (static_cast<double>(row_maximum) < maximum_) return;

    // Narrow counters, emptied before they could overflow, keep many lanes in one register.
    int64_t count = 0;
    // Covers 16 × 65,535 values, so each lane adds at most 65,535 before its counter is emptied,
    // which is exactly what 16 bits can hold.
    constexpr size_t FLUSH = LANES * std::numeric_limits<uint16_t>::max();
    for (size_t from = 0; from < blocked; from += FLUSH) {
      std::array<uint16_t, LANES> lane_count{};
      const size_t to = std::min(blocked, from + FLUSH);
      for (size_t i = from; i < to; i += LANES) {
        for (size_t k = 0; k < LANES; ++k) lane_count[k] += p[i + k] == row_maximum;
      }
      for (const uint16_t c : lane_count) count += c;
    }
    for (size_t i = blocked; i < n; ++i) count += p[i] == row_maximum;
    merge(static_cast<double>(row_maximum), count);
  }

  // An equal maximum adds to the count, a larger one restarts it. Rows reaching 500 three times,
  // 500 once and 501 twice leave a count of 3, then 4, then 2.
  void merge(double lane_maximum, int64_t count) {
    if (lane_maximum < maximum_) return;
    at_maximum_ = lane_maximum > maximum_ ? count : at_maximum_ + count;
    maximum_ = lane_maximum;
  }

  bool cells_;
  bool binned_;
  int64_t bin_low_;
  std::array<std::vector<double>, 4> samples_;
  std::array<std::vector<int64_t>, 4> counts_;
  double maximum_ = -std::numeric_limits<double>::infinity();
  int64_t at_maximum_ = 0;
  int64_t finite_ = 0;
};

// T has to match what reader.whole() reported, since it selects both the read call and the way
// Pass takes its samples. One buffer serves all rows, so Pass copies what it needs out of it.
template <class T>
void read_all(fits_image::ImageReader& reader, Pass& pass) {
  std::vector<T> row(static_cast<size_t>(reader.shape().width));
  for (int64_t y = 0; y < reader.shape().height; ++y) {
    if constexpr (std::is_same_v<T, double>) {
      reader.read_row(y, std::span<double>(row));
    } else {
      reader.read_whole_row(y, std::span<T>(row));
    }
    pass.add(y, row);
  }
}

}  // namespace

Json measure_file(const std::filesystem::path& path, const std::optional<std::string>& bayer_pattern) {
  fits_image::ImageReader reader(path);
  const fits_image::Shape& shape = reader.shape();
  // A pattern passed in takes precedence over the reader's own, even if it does not have four
  // characters; the frame is then measured as a whole instead of per mosaic position.
  const std::vector<std::string> letters = cell_letters(bayer_pattern ? bayer_pattern : reader.bayer_pattern());
  const bool cells = !letters.empty();
  using Whole = fits_image::ImageReader::Whole;
  const Whole whole = reader.whole();
  // Types of 8 and 16 bits have few enough values for one counter each; 32-bit and real rows keep
  // their samples as doubles.
  const bool binned = whole != Whole::Real && whole != Whole::Int32;
  const int64_t bin_low = whole == Whole::Int8 ? -128 : whole == Whole::Int16 ? -32768 : 0;
  const size_t bins = whole == Whole::UInt8 || whole == Whole::Int8 ? 256 : 65536;
  Pass pass(shape, cells, binned, bin_low, binned ? bins : 0);
  switch (whole) {
    case Whole::UInt8:
      read_all<uint8_t>(reader, pass);
      break;
    case Whole::Int8:
      read_all<int8_t>(reader, pass);
      break;
    case Whole::Int16:
      read_all<int16_t>(reader, pass);
      break;
    case Whole::UInt16:
      read_all<uint16_t>(reader, pass);
      break;
    case Whole::Int32:
      read_all<int32_t>(reader, pass);
      break;
    case Whole::Real:
      read_all<double>(reader, pass);
      break;
  }
  const double maximum = pass.maximum();
  // The maximum is still minus infinity in this case. Throwing here makes measure_run() list the
  // file as unreadable and leaves the frame's stored quality untouched.
  if (pass.finite() == 0) throw OSError("no image data");

  double background = 0.0;
  double noise = 0.0;
  std::vector<std::pair<std::string, std::pair<double, int>>> by_colour;  // letter → (sum of levels, count)
  if (cells) {
    for (size_t i = 0; i < 4; ++i) {
      const Background cell = pass.background(i);
      background += cell.level;
      noise += cell.noise;
      // Positions of the same colour share one entry and are averaged later. For RGGB with levels
      // 100, 210, 220 and 90 the overall background is 155 and background_g is 215.
      auto it = std::find_if(by_colour.begin(), by_colour.end(), [&](const auto& e) { return e.first == letters[i]; });
      if (it == by_colour.end()) {
        by_colour.push_back({letters[i], {cell.level, 1}});
      } else {
        it->second.first += cell.level;
        ++it->second.second;
      }
    }
    background /= 4.0;
    noise /= 4.0;
  } else {
    const Background whole = pass.background(0);
    background = whole.level;
    noise = whole.noise;
  }

  Json record = Json::object();
  record["background"] = round_half_even(background, 4);
  record["noise"] = round_half_even(noise, 3);
  record["maximum"] = maximum;
  // The share of finite pixels that sit exactly at the frame's largest value, whatever that value
  // is. A frame with a single brightest pixel therefore gets one over its pixel count, not zero.
  record["clipped_fraction"] =
      maximum > 0.0 ? round_half_even(static_cast<double>(pass.at_maximum()) / static_cast<double>(pass.finite()), 8)
                    : 0.0;
  record["width"] = shape.width;
  record["height"] = shape.height;
  for (const auto& [letter, sum] : by_colour) {
    record["background_" + letter] = round_half_even(sum.first / sum.second, 4);
  }
  return record;
}

namespace {

MeasureResult measure_run(db::Session& db, const std::vector<std::string>& frame_types, bool remeasure,
                          const MeasureProgress& on_progress) {
  const std::vector<Candidate> rows = candidates(db, frame_types, remeasure);
  MeasureResult result;
  const auto total = static_cast<int64_t>(rows.size());
  int64_t number = 0;
  for (const Candidate& frame : rows) {
    ++number;
    if (on_progress) on_progress(number, total, frame.name());
    const std::optional<std::string> path = frame.path();
    std::error_code error;
    // Only a file known to be absent is skipped. If the check itself fails, `error` is set and the
    // file is tried anyway, so that a failure to read it is reported with its message.
    if (!path || (!std::filesystem::exists(*path, error) && !error)) {
      ++result.skipped;
      continue;
    }
    try {
      // The measurement time is written only after measuring succeeded, so a frame that failed or
      // was skipped and has never been measured comes up again in the next run.
      store(db, frame.id, measure_file(*path, frame.bayer_pattern));
      ++result.measured;
    } catch (const OSError& e) {
      result.unreadable.emplace_back(*path, e.message());
    } catch (const ValueError& e) {
      result.unreadable.emplace_back(*path, e.message());
    }
  }
  return result;
}

}  // namespace

// Falls back to the text after the last slash: "night1/a.fits" gives "a.fits". Without a slash,
// npos + 1 wraps round to 0 and the whole path is returned.
std::string Candidate::name() const {
  if (file_name && !file_name->empty()) return *file_name;
  return relative_path.substr(relative_path.find_last_of('/') + 1);
}

// Without a known mount there is no path, and measure_run() counts the frame as skipped.
std::optional<std::string> Candidate::path() const {
  if (!mount || mount->empty()) return std::nullopt;
  return storage_paths::path_on_volume(*mount, relative_path);
}

std::vector<Candidate> candidates(db::Session& db, const std::vector<std::string>& frame_types, bool remeasure) {
  query::Sql sql(
      "SELECT f.id, f.frame_type, f.relative_path, f.file_name, f.bayer_pattern, s.last_known_mount,"
      " f.file_size_bytes, f.session_id FROM frame AS f"
      " JOIN storage_location AS s ON s.id = f.storage_location_id WHERE 1 = 1");
  // An empty list means frames of every type, and in that case the restriction on purpose below is
  // not applied either.
  if (!frame_types.empty()) {
    Json types = Json::array();
    for (const std::string& type : frame_types) types.push_back(type);
    sql += query::Sql(" AND f.frame_type IN (SELECT value FROM json_each(?))", {json_text(types)});
    // When lights are asked for, those with a purpose other than science are left out, while a
    // missing purpose counts as science. The first alternative lets the other requested types pass
    // regardless of purpose.
    if (std::find(frame_types.begin(), frame_types.end(), raw_data::LIGHT) != frame_types.end()) {
      sql += query::Sql(" AND (f.frame_type <> ? OR f.capture_purpose IS NULL OR f.capture_purpose = ?)",
                        {std::string(raw_data::LIGHT), std::string(raw_data::PURPOSE_SCIENCE)});
    }
  }
  if (!remeasure) sql += query::Sql(" AND f.quality_measured_at IS NULL");
  sql += query::Sql(" ORDER BY f.relative_path, f.id");
  std::vector<Candidate> rows;
  db.each(sql.text, sql.params, [&](const db::Row& r) {
    rows.push_back({.id = r.integer(0),
                    .frame_type = r.opt_text(1).value_or(std::string()),
                    .relative_path = r.text(2),
                    .file_name = r.opt_text(3),
                    .bayer_pattern = r.opt_text(4),
                    .mount = r.opt_text(5),
                    .size_bytes = r.opt_integer(6).value_or(0),
                    .session_id = r.opt_integer(7)});
  });
  return rows;
}

// Both columns change in one statement, because candidates() takes a set quality_measured_at as
// proof that the measurement exists.
void store(db::Session& db, int64_t frame_id, const Json& quality) {
  db.exec("UPDATE frame SET quality = ?, quality_measured_at = ? WHERE id = ?",
          {json_text(quality), iso_utc_seconds(clock::now_us()), frame_id});
}

MeasureResult measure_archive(db::Session& db, const std::vector<std::string>& frame_types, bool remeasure,
                              const MeasureProgress& on_progress) {
  return db::ownership::coordinated(db, measure_run, frame_types, remeasure, on_progress);
}

std::optional<double> excess_brightness(const std::optional<Json>& sky_measured) {
  if (!sky_measured || !sky_measured->is_object()) return std::nullopt;
  const auto lines = sky_measured->find("lines");
  if (lines == sky_measured->end() || !lines->is_array()) return std::nullopt;
  double sum = 0.0;
  int count = 0;
  for (const Json& entry : *lines) {
    if (!entry.is_object()) continue;
    // An entry without a numeric difference is passed over; counted as zero it would pull the mean
    // towards no excess. Differences of -0.3 and -0.5 give a mean of -0.4 and so an excess of 0.4.
    if (const auto difference = number_member(entry, "difference_mag")) {
      sum += *difference;
      ++count;
    }
  }
  if (count == 0) return std::nullopt;
  // Magnitudes fall as the sky brightens; a cloud raises every line, so their mean is taken.
  return -(sum / count);
}

std::string FrameQuality::summary() const {
  if (!outlier) return "ordinary";
  return cat("sky ", format_fixed(std::abs(background_z), 1), "\xCF\x83 ", background_z > 0.0 ? "brighter" : "darker",
             " ", reference == REFERENCE_RESIDUAL ? "than the model expected" : "than the rest of its night");
}

std::vector<FrameQuality> frame_quality(db::Session& db, double outlier_z,
                                        const std::optional<std::vector<int64_t>>& session_ids) {
  std::vector<FrameQuality> out;
  // An empty list asks for no session and gets no frames, whereas an absent one asks for the whole
  // archive.
  if (session_ids && session_ids->empty()) return out;
  query::Sql sql("SELECT f.id, f.session_id, f.filter, f.captured_at, f.quality, f.sky_measured FROM ");
  if (session_ids) {
    // The blocks first, each through the capture-block index: left to itself the planner walks
    // every light of the archive by type and looks each one up.
    Json ids = Json::array();
    for (const int64_t id : *session_ids) ids.push_back(id);
    // DISTINCT keeps an id listed twice from returning its frames twice, and SQLite does not
    // reorder the two sides of a CROSS JOIN, so the wanted ids stay the outer loop.
    sql += query::Sql("(SELECT DISTINCT value FROM json_each(?)) AS wanted CROSS JOIN frame AS f"
                      " ON f.session_id = wanted.value",
                      {json_text(ids)});
  } else {
    sql += query::Sql("frame AS f");
  }
  sql += query::Sql(" WHERE f.quality IS NOT NULL AND ") + raw_data::raw_lights("f");
  sql += query::Sql(" ORDER BY f.id");

  struct Member {
    FrameQuality quality;
    std::optional<double> excess;
  };
  using Key = std::pair<std::optional<int64_t>, std::optional<std::string>>;
  // Frames without a session or without a filter form groups of their own, as an absent value is a
  // key like any other.
  std::map<Key, std::vector<Member>> groups;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    const std::optional<Json> record = tolerant_json(row, 4);
    // A frame whose record is unreadable or lacks a background is left out altogether, while a
    // missing noise or clipped fraction merely becomes 0.
    if (!record || !record->is_object()) return;
    const std::optional<double> background = number_member(*record, "background");
    if (!background) return;
    Member m;
    m.quality.frame_id = row.integer(0);
    m.quality.session_id = row.opt_integer(1);
    m.quality.filter_name = row.opt_text(2);
    m.quality.captured_at = row.opt_text(3);
    m.quality.background = *background;
    m.quality.noise = number_member(*record, "noise").value_or(0.0);
    m.quality.clipped_fraction = number_member(*record, "clipped_fraction").value_or(0.0);
    m.excess = excess_brightness(tolerant_json(row, 5));
    groups[{m.quality.session_id, m.quality.filter_name}].push_back(std::move(m));
  });

  for (auto& [key, members] : groups) {
    // A group is scored on one scale only: residuals when every sky was measured.
    const bool residual = std::all_of(members.begin(), members.end(), [](const Member& m) { return m.excess; });
    std::vector<double> values;
    values.reserve(members.size());
    for (const Member& m : members) values.push_back(residual ? *m.excess : m.quality.background);
    // Residuals are magnitudes that may centre on zero, where a relative floor would vanish, so
    // they get an absolute one; raw backgrounds get a floor that scales with their level.
    const std::vector<double> scores = residual ? detail::robust_z(values, 0.0, MIN_RESIDUAL_SPREAD_MAG)
                                                : detail::robust_z(values, MIN_RELATIVE_SPREAD, 0.0);
    for (size_t i = 0; i < members.size(); ++i) {
      FrameQuality q = std::move(members[i].quality);
      q.background_z = scores[i];
      // The score counts in either direction, so an unusually dark sky is flagged too. In a group
      // of fewer than three frames every score is 0, and with a positive threshold none is an
      // outlier.
      q.outlier = std::abs(scores[i]) >= outlier_z;
      q.reference = std::string(residual ? REFERENCE_RESIDUAL : REFERENCE_SESSION);
      out.push_back(std::move(q));
    }
  }
  // Times are compared as text, and a frame without one sorts ahead of the rest. The id settles
  // ties, which makes the order the same on every run.
  std::sort(out.begin(), out.end(), [](const FrameQuality& a, const FrameQuality& b) {
    const std::string& ta = a.captured_at ? *a.captured_at : std::string();
    const std::string& tb = b.captured_at ? *b.captured_at : std::string();
    if (ta != tb) return ta < tb;
    return a.frame_id < b.frame_id;
  });
  return out;
}

std::vector<SessionQuality> session_quality(db::Session& db, double outlier_z,
                                            const std::optional<std::vector<int64_t>>& session_ids) {
  std::vector<SessionQuality> out;
  std::vector<std::vector<double>> backgrounds;
  std::map<std::pair<std::optional<int64_t>, std::optional<std::string>>, size_t> index;
  for (const FrameQuality& q : frame_quality(db, outlier_z, session_ids)) {
    const auto key = std::make_pair(q.session_id, q.filter_name);
    auto it = index.find(key);
    if (it == index.end()) {
      // The map holds positions and not pointers, because `out` may move its elements as it grows.
      // `out` and `backgrounds` gain an entry together, so one index serves both.
      it = index.emplace(key, out.size()).first;
      out.push_back({q.session_id, q.filter_name, 0, 0.0, 0.0, 0});
      backgrounds.emplace_back();
    }
    SessionQuality& group = out[it->second];
    ++group.frames;
    if (q.outlier) ++group.outliers;
    backgrounds[it->second].push_back(q.background);
  }
  for (size_t i = 0; i < out.size(); ++i) {
    std::vector<double>& values = backgrounds[i];
    // A group exists only once a frame has been added, so median() never meets an empty list here.
    // It reorders the values, which does not matter to the deviations that then overwrite them.
    const double centre = detail::median(values);
    for (double& v : values) v = std::abs(v - centre);
    out[i].background = centre;
    out[i].spread = detail::median(values) * MAD_TO_SIGMA;
  }
  // Groups with equally many outliers keep the order in which their first frames came, which is by
  // capture time. From here on the indices into `backgrounds` no longer match `out`.
  std::stable_sort(out.begin(), out.end(),
                   [](const SessionQuality& a, const SessionQuality& b) { return a.outliers > b.outliers; });
  return out;
}

}  // namespace corvane::quality
