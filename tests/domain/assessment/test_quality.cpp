// Pixel quality: the record of one file, the files the reader refuses before it allocates,
// the archive run, and the robust comparison within a capture block and filter.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include "db/errors.hpp"
#include "domain/assessment/assessment_fixture.hpp"
#include "domain/assessment/quality.hpp"
#include "domain/headers/fits_reader.hpp"
#include "util/error.hpp"
#include "util/time_text.hpp"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Lists member names in the order the object yields them, so that a test can check the order of a
// record and not its content alone.
std::vector<std::string> keys(const Json& object) {
  std::vector<std::string> out;
  for (const auto& item : object.items()) out.push_back(item.key());
  return out;
}

// Constant RGGB cells: R at even rows and columns, B at odd ones, G elsewhere.
double rggb(long x, long y) {
  // Coordinates count from 0. A quarter of the pixels is 1200, a quarter 800 and half 1000, hence
  // a mean of 1000 and a share of 0.25 at the maximum.
  if (x % 2 == 0 && y % 2 == 0) return 1200;
  if (x % 2 == 1 && y % 2 == 1) return 800;
  return 1000;
}

class PixelQuality : public ProfileTest {
 protected:
  // Gives a path and creates nothing; the tests write the file themselves.
  fs::path file(const std::string& name) const { return root() / "frames" / name; }
};

// Two edge cases sit among the rows. In "all zeros" the clipped fraction is 0 although the whole
// frame is at its maximum, and in "scaled floats with holes" it is 1.0, because NaN and infinity
// are left out of the share: 62 of 62 finite pixels, not 62 of 64.
TEST_F(PixelQuality, RecordOfOneFrame) {
  const struct {
    const char* name;
    int bitpix;
    std::vector<long> axes;
    // Sample at column x and row y. For the float case this is the stored number before scaling:
    // 2.5 with BSCALE 2 and BZERO 10 is measured as 2.5 × 2 + 10 = 15.
    std::function<double(long, long)> value;
    FitsCards cards;
    // An empty optional leaves the choice to the BAYERPAT card; a value takes precedence over the
    // card.
    std::optional<std::string> pattern;
    // Letters of a pattern name the cell row by row. RGBG over the rggb pixels puts G on 1000 and
    // 800, so background_g is 900, and B on the other 1000. In the two "next step" rows the
    // background is a weighted mean, such as 0.1 × 1024 + 0.9 × 1008 = 1009.6. Noise 1.483 is
    // 1.4826 × a median deviation of 1, to three decimals.
    Json expected;
  } cases[] = {
      {"RGGB cells",
       USHORT_IMG,
       {64, 48},
       rggb,
       {},
       "RGGB",
       Json{{"background", 1000.0},
            {"noise", 0.0},
            {"maximum", 1200.0},
            {"clipped_fraction", 0.25},
            {"width", 64},
            {"height", 48},
            {"background_r", 1200.0},
            {"background_g", 1000.0},
            {"background_b", 800.0}}},
      {"all zeros",
       SHORT_IMG,
       {16, 16},
       [](long, long) { return 0.0; },
       {},
       std::nullopt,
       Json{{"background", 0.0},
            {"noise", 0.0},
            {"maximum", 0.0},
            {"clipped_fraction", 0.0},
            {"width", 16},
            {"height", 16}}},
      // One column group in ten at the next step of 16: the clipped mean resolves it.
      {"multiples of 16",
       USHORT_IMG,
       {40, 40},
       [](long x, long) { return x / 4 < 1 ? 1024.0 : 1008.0; },
       {},
       std::nullopt,
       Json{{"background", 1009.6},
            {"noise", 0.0},
            {"maximum", 1024.0},
            {"clipped_fraction", 0.1},
            {"width", 40},
            {"height", 40}}},
      {"two in ten at the next step",
       USHORT_IMG,
       {40, 40},
       [](long x, long) { return x / 4 < 2 ? 1024.0 : 1008.0; },
       {},
       std::nullopt,
       Json{{"background", 1011.2},
            {"noise", 0.0},
            {"maximum", 1024.0},
            {"clipped_fraction", 0.2},
            {"width", 40},
            {"height", 40}}},
      // A 12-bit camera's saturated star core: the share at the frame's own maximum.
      {"saturated core",
       USHORT_IMG,
       {20, 20},
       [](long x, long y) { return (x == 9 || x == 10) && (y == 9 || y == 10) ? 4095.0 : 300.0 + (x + y) % 3; },
       {},
       std::nullopt,
       Json{{"background", 301.0},
            {"noise", 1.483},
            {"maximum", 4095.0},
            {"clipped_fraction", 0.01},
            {"width", 20},
            {"height", 20}}},
      {"header pattern when none is passed",
       USHORT_IMG,
       {32, 32},
       rggb,
       {{"BAYERPAT", std::string("BGGR")}},
       std::nullopt,
       Json{{"background", 1000.0},
            {"noise", 0.0},
            {"maximum", 1200.0},
            {"clipped_fraction", 0.25},
            {"width", 32},
            {"height", 32},
            {"background_b", 1200.0},
            {"background_g", 1000.0},
            {"background_r", 800.0}}},
      {"catalogue pattern wins",
       USHORT_IMG,
       {32, 32},
       rggb,
       {{"BAYERPAT", std::string("BGGR")}},
       "RGBG",
       Json{{"background", 1000.0},
            {"noise", 0.0},
            {"maximum", 1200.0},
            {"clipped_fraction", 0.25},
            {"width", 32},
            {"height", 32},
            {"background_r", 1200.0},
            {"background_g", 900.0},
            {"background_b", 1000.0}}},
      {"scaled floats with holes",
       FLOAT_IMG,
       {8, 8},
       [](long x, long y) { return x == 0 && y == 0 ? NaN : (x == 7 && y == 7 ? INFINITY : 2.5); },
       {{"BSCALE", 2.0}, {"BZERO", 10.0}},
       std::nullopt,
       Json{{"background", 15.0},
            {"noise", 0.0},
            {"maximum", 15.0},
            {"clipped_fraction", 1.0},
            {"width", 8},
            {"height", 8}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = file(std::string(c.name) + ".fits");
    // The last argument is true for the float case, so its samples go into the file as they are
    // and the scaling cards take effect when it is read.
    write_image(path, c.bitpix, c.axes, pixels_of(c.axes[0], c.axes[1], c.value), c.cards, c.bitpix == FLOAT_IMG);
    const Json record = quality::measure_file(path, c.pattern);
    EXPECT_EQ(record, c.expected);
    // The colour members follow the pattern's own order: BGGR lists background_b before
    // background_g and background_r.
    EXPECT_EQ(keys(record), keys(c.expected));
  }
}

// The reader hands 8- and 16-bit frames over as whole numbers, whose samples are counted per
// value; every other frame as reals, whose samples are sorted. Both give the same record.
TEST_F(PixelQuality, EveryPixelTypeGivesTheSameRecord) {
  // The values are chosen to fit all the types below. They are even, so a scale of 2 leaves whole
  // numbers, and end at 126, so they still fit a signed byte. The base runs from 40 to 84, and the
  // scattered 126 gives the clipping something to remove.
  const auto physical = [](long x, long y) {
    return (x * 7 + y * 13) % 41 == 0 ? 126.0 : 40.0 + 2.0 * ((x * 5 + y * 3) % 23);
  };
  const struct {
    const char* name;
    int bitpix;
    double zero;  // the offset cfitsio writes for the type, or the card below
    double scale;
    // BLANK is set to -32768, which no sample takes, so the card's presence alone must not alter
    // the record.
    FitsCards cards;
  } cases[] = {
      {"bytes", BYTE_IMG, 0, 1, {}},
      {"signed bytes", SBYTE_IMG, -128, 1, {}},
      {"shorts", SHORT_IMG, 0, 1, {}},
      {"unsigned shorts", USHORT_IMG, 32768, 1, {}},
      {"shorts with an offset", SHORT_IMG, 1000, 1, {{"BZERO", 1000.0}}},
      {"scaled shorts", SHORT_IMG, 0, 2, {{"BSCALE", 2.0}}},
      {"shorts with a blank", SHORT_IMG, 0, 1, {{"BLANK", -32768LL}}},
      {"longs", LONG_IMG, 0, 1, {}},
      {"floats", FLOAT_IMG, 0, 1, {}},
  };
  // With and without a pattern, since the colour backgrounds have to agree between the pixel types
  // too.
  for (const std::optional<std::string>& pattern : {std::optional<std::string>(), std::optional<std::string>("RGGB")}) {
    // Doubles serve as the reference, so the counted route is held against the sorted one. The odd
    // sizes 27 and 25 leave a last column and row that do not fill a two by two cell.
    write_image(file("reference.fits"), DOUBLE_IMG, {27, 25}, pixels_of(27, 25, physical), {}, true);
    const Json reference = quality::measure_file(file("reference.fits"), pattern);
    // The outer loop writes the same names again in its second round, so files are removed once
    // they are measured.
    std::filesystem::remove(file("reference.fits"));
    EXPECT_EQ(reference.contains("background_r"), pattern.has_value());
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const fs::path path = file(std::string(c.name) + ".fits");
      // Undoes value = raw × scale + zero: 126 is stored as 254 for signed bytes, and 84 as 42 for
      // the scaled shorts.
      const auto raw = [&](long x, long y) { return (physical(x, y) - c.zero) / c.scale; };
      write_image(path, c.bitpix, {27, 25}, pixels_of(27, 25, raw), c.cards, true);
      EXPECT_EQ(quality::measure_file(path, pattern), reference);
      std::filesystem::remove(path);
    }
  }
}

// A pattern that does not have four letters describes no two by two cell. It still displaces the
// header's RGGB, so the record has no colour members, and the sampling falls back to a plain grid
// of pixels.
TEST_F(PixelQuality, PatternsOfOtherLengthsSampleTheWholeFrame) {
  const fs::path path = file("colour.fits");
  write_image(path, USHORT_IMG, {32, 32}, pixels_of(32, 32, rggb), {{"BAYERPAT", std::string("RGGB")}});
  for (const std::string pattern : {"RGB", "RGGBX", ""}) {
    const Json record = quality::measure_file(path, pattern);
    EXPECT_EQ(record["background"], 1200.0) << pattern;  // rows and columns 0, 4, 8 … are all red
    EXPECT_FALSE(record.contains("background_r")) << pattern;
  }
}

TEST_F(PixelQuality, CubeIsAveragedOverItsPlanes) {
  const fs::path path = file("cube.fits");
  std::vector<double> pixels = pixels_of(8, 8, [](long, long) { return 100.0; });
  const std::vector<double> second = pixels_of(8, 8, [](long, long) { return 300.0; });
  // FITS stores the first axis fastest and one plane after the other, so appending the second
  // plane gives the layout of an 8 × 8 × 2 cube.
  pixels.insert(pixels.end(), second.begin(), second.end());
  write_image(path, SHORT_IMG, {8, 8, 2}, pixels);
  const Json record = quality::measure_file(path);
  EXPECT_EQ(record["background"], 200.0);
  // 200 and not 300: the planes are averaged pixel by pixel first, (100 + 300) / 2, and the
  // maximum is taken from the result.
  EXPECT_EQ(record["maximum"], 200.0);
}

// Files that cannot be measured, each refused with the kind the archive run lists (a damaged
// or foreign file is an OSError, as the header reader records it).
TEST_F(PixelQuality, RefusedFiles) {
  // NAXIS follows from the number of axes passed, so an empty list makes a header with NAXIS 0.
  // The sizes are plain text and need not match the data that follows.
  const auto header = [](std::vector<std::string> axes_cards, int bitpix = 16) {
    std::vector<std::string> cards{card("SIMPLE", "T"), card("BITPIX", std::to_string(bitpix)),
                                   card("NAXIS", std::to_string(axes_cards.size()))};
    for (size_t i = 0; i < axes_cards.size(); ++i)
      cards.push_back(card("NAXIS" + std::to_string(i + 1), axes_cards[i]));
    return cards;
  };
  // The opening quote has no closing one before the card ends.
  std::vector<std::string> unterminated = header({"4", "4"});
  unterminated.push_back("OBJECT  = 'M 42");
  // The leading space moves the keyword out of the first column, where FITS wants it to begin.
  std::vector<std::string> shifted = header({"4", "4"});
  shifted.push_back(" EXPTIME= 300");
  // The oversized case has 65536 × 32769 pixels, one row more than 2^31. It carries no data
  // either, yet must fail on the pixel count, so that check has to come before the one against the
  // file's length.
  const struct {
    const char* name;
    std::string bytes;
    const char* kind;
    const char* text;
  } cases[] = {
      {"xisf", "XISF0100" + std::string(4000, '\0'), "OSError", "not a FITS file"},
      {"empty", "", "OSError", "empty file"},
      {"header only", raw_fits(header({"100", "100"})), "OSError", "image larger than its file"},
      {"above 2^31 pixels", raw_fits(header({"65536", "32769"})), "ValueError", "more than 2147483648 pixels"},
      {"no image", raw_fits(header({})), "OSError", "no image data"},
      {"one axis", raw_fits(header({"16"}), 32), "ValueError", "one-dimensional"},
      {"empty axis", raw_fits(header({"16", "0"})), "ValueError", "empty image"},
      {"four axes", raw_fits(header({"2", "2", "2", "2"}), 32), "ValueError", "4 axes"},
      {"bad bitpix", raw_fits(header({"4", "4"}, 12), 64), "OSError", "BITPIX"},
      {"axes out of order",
       raw_fits(
           {card("SIMPLE", "T"), card("BITPIX", "16"), card("NAXIS", "2"), card("NAXIS2", "4"), card("NAXIS1", "4")},
           64),
       "OSError", "NAXIS1"},
      {"unterminated text", raw_fits(unterminated, 64), "OSError", "unterminated text"},
      {"shifted card", raw_fits(shifted, 64), "OSError", "bad keyword"},
      {"bad scaling",
       raw_fits(
           [&] {
             auto h = header({"4", "4"});
             // A quoted text where a number belongs. The scaling card is rejected as a damaged
             // header and not read as a default.
             h.push_back(card("BZERO", "'lots'"));
             return h;
           }(),
           64),
       "OSError", "bad BZERO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = file(std::string(c.name) + ".fits");
    write_file(path, c.bytes);
    // Caught by hand because kind and message are checked along with the type, and EXPECT_THROW
    // would look at the type alone.
    try {
      quality::measure_file(path);
      // Reached if nothing was thrown. It records the failure without leaving the test, so the
      // remaining files are still tried.
      ADD_FAILURE() << "measured";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
  }
}

// The file itself is well formed and its size matches; the refusal comes from its content. A frame
// of NaN ends with the same message as a header that declares no image.
TEST_F(PixelQuality, ImageWithoutAFinitePixelHasNoData) {
  const fs::path path = file("void.fits");
  write_image(path, DOUBLE_IMG, {4, 4}, std::vector<double>(16, NaN));
  try {
    quality::measure_file(path);
    ADD_FAILURE() << "measured";
  } catch (const OSError& e) {
    EXPECT_EQ(e.kind(), "OSError");
    EXPECT_STREQ(e.what(), "no image data");
  }
  // A missing file and a directory have exception types of their own, which lets a caller tell
  // them from a damaged file.
  EXPECT_THROW(quality::measure_file(file("missing.fits")), FileNotFoundError);
  EXPECT_THROW(quality::measure_file(root()), IsADirectoryError);
}

// ---- The archive run ----------------------------------------------------------------------

class ArchiveMeasurement : public AssessmentTest {
 protected:
  void SetUp() override {
    AssessmentTest::SetUp();
    // Blanks, an ampersand and quotes are legal in a path, so it has to reach the file functions
    // unaltered.
    mount_ = root() / "volume with spaces & 'quotes'";
    db().exec("UPDATE storage_location SET last_known_mount = ?", {mount_.string()});
  }
  // Adds the catalogue row alone and writes nothing to disk. That is how a test gets a frame whose
  // file is missing; write_flat or write_file supplies the others.
  int64_t on_disk(const std::string& relative, db::Frame f = {.frame_type = "light"}) {
    f.relative_path = relative;
    f.file_name = fs::path(relative).filename().string();
    return frame(std::move(f));
  }
  // With one value in all 64 pixels the background is exactly that level, which makes it easy to
  // see which version of a file was measured.
  void write_flat(const std::string& relative, double level) {
    write_image(mount_ / relative, USHORT_IMG, {8, 8}, std::vector<double>(64, level));
  }
  fs::path mount_;
};

TEST_F(ArchiveMeasurement, MeasuresWhatItFindsAndGoesOn) {
  // The quarter second is there to show that the stored time is cut to whole seconds.
  clock::set_source([] { return parse_iso("2025-03-01T12:00:00.250+00:00")->epoch_us; });
  const int64_t good = on_disk("b/good.fits");
  write_flat("b/good.fits", 500);
  const int64_t xisf = on_disk("a/frame.xisf");
  write_file(mount_ / "a/frame.xisf", "XISF0100" + std::string(100, '\0'));
  const int64_t missing = on_disk("c/missing.fits");
  // The path climbs out of the mount. Such a frame counts as skipped, like the missing file, and
  // is not listed as unreadable.
  const int64_t outside = on_disk("../elsewhere.fits");
  std::vector<std::tuple<int64_t, int64_t, std::string>> progress;

  const quality::MeasureResult r = quality::measure_archive(
      db(), {"light"}, false,
      [&](int64_t n, int64_t total, const std::string& name) { progress.emplace_back(n, total, name); });

  EXPECT_EQ(r.measured, 1);
  EXPECT_EQ(r.skipped, 2);
  ASSERT_EQ(r.unreadable.size(), 1U);
  EXPECT_EQ(r.unreadable[0].first, (mount_ / "a/frame.xisf").string());
  // The order follows the relative path, "../", "a/", "b/", "c/", and not the order of insertion.
  // Skipped and unreadable frames are reported as well, so the count reaches the total.
  EXPECT_EQ(progress,
            (std::vector<std::tuple<int64_t, int64_t, std::string>>{
                {1, 4, "elsewhere.fits"}, {2, 4, "frame.xisf"}, {3, 4, "good.fits"}, {4, 4, "missing.fits"}}));
  const db::Frame measured = stored(good);
  EXPECT_EQ((*measured.quality)["background"], 500.0);
  EXPECT_EQ(measured.quality_measured_at, "2025-03-01T12:00:00+00:00");
  for (const int64_t id : {xisf, missing, outside}) EXPECT_EQ(stored(id).quality, std::nullopt);

  // Measured frames are not read again unless asked to.
  EXPECT_EQ(quality::measure_archive(db()).measured, 0);
  fs::remove(mount_ / "b/good.fits");
  write_flat("b/good.fits", 700);
  // The third argument asks for frames that already have a record, so the new file's 700 replaces
  // the stored 500.
  EXPECT_EQ(quality::measure_archive(db(), {"light"}, true).measured, 1);
  EXPECT_EQ((*stored(good).quality)["background"], 700.0);
}

// Naming frame types leaves auxiliary lights out, while an integrated stack still counts as a
// light. An empty list takes in the whole catalogue, auxiliary frames included.
TEST_F(ArchiveMeasurement, FrameTypesAndUnknownMounts) {
  const int64_t science = on_disk("light.fits");
  const int64_t auxiliary = on_disk("aux.fits", {.frame_type = "light", .capture_purpose = "auxiliary"});
  const int64_t dark = on_disk("dark.fits", {.frame_type = "dark"});
  const int64_t processed = on_disk("stack.fits", {.frame_type = "light", .processing_origin = "integrated"});
  for (const char* name : {"light.fits", "aux.fits", "dark.fits", "stack.fits"}) write_flat(name, 100);

  const struct {
    std::vector<std::string> types;
    std::vector<int64_t> measured;
  } cases[] = {
      {{"light"}, {science, processed}},
      {{"dark", "light"}, {science, dark, processed}},
      {{}, {science, auxiliary, dark, processed}},
  };
  for (const auto& c : cases) {
    // Frames with a record are passed over, so each case has to start with the records cleared.
    db().exec("UPDATE frame SET quality = NULL, quality_measured_at = NULL");
    quality::measure_archive(db(), c.types);
    std::vector<int64_t> measured;
    for (const int64_t id : {science, auxiliary, dark, processed}) {
      if (stored(id).quality) measured.push_back(id);
    }
    EXPECT_EQ(measured, c.measured);
  }

  // Without a recorded mount the stored path names no file: nothing is opened.
  db().exec("UPDATE frame SET quality = NULL, quality_measured_at = NULL");
  db().exec("UPDATE storage_location SET last_known_mount = NULL");
  const quality::MeasureResult r = quality::measure_archive(db(), {});
  // The four frames count as skipped, with nothing measured and nothing unreadable.
  EXPECT_EQ(r, (quality::MeasureResult{0, 4, {}}));
}

TEST_F(ArchiveMeasurement, AnotherWriterRefusesTheRunAtOnce) {
  const int64_t f = on_disk("light.fits");  // this thread's session now holds the catalogue
  write_flat("light.fits", 100);
  std::exception_ptr error;
  std::thread other([&] {
    // A session of its own on the same engine makes this thread a second writer beside the
    // fixture's session.
    db::Session session(db().engine_ptr());
    try {
      quality::measure_archive(session);
    } catch (...) {
      // An exception that left the thread's function would end the program, so it is carried over
      // to the test's thread as a pointer.
      error = std::current_exception();
    }
  });
  // The join comes before error is read, so the two threads do not touch it at the same time.
  other.join();
  // Rethrowing an empty pointer is undefined, so the test stops here if the run was not refused.
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), db::CatalogueBusy);
  EXPECT_EQ(stored(f).quality, std::nullopt);
}

// ---- The comparison -----------------------------------------------------------------------

TEST(RobustZ, Table) {
  // The table walks through the sources of the spread. The last row uses 1.4826 × a median
  // deviation of 2 = 2.9652. In the row before, that deviation is 0 and the quartile distance 4 /
  // 1.349 takes over. In the first row both are 0 and the step of 1 remains. A floor wins where it
  // is larger: 0.02 × 100 = 2 turns the same 101 into 0.5.
  const struct {
    std::vector<double> values;
    double relative;
    double absolute;
    std::vector<double> expected;
  } cases[] = {
      {{100, 100, 100, 100, 101}, 0.005, 0.0, {0, 0, 0, 0, 1.0}},  // the smallest step is the spread
      {{100, 200}, 0.0, 0.0, {0, 0}},                              // too few to compare
      {{5, 5, 5}, 0.0, 0.0, {0, 0, 0}},                            // nothing to scale by
      {{100, 100, 100, 100, 101}, 0.02, 0.0, {0, 0, 0, 0, 0.5}},   // the relative floor
      {{0.1, 0.1, 0.1, 0.1, 0.12}, 0.0, 0.05, {0, 0, 0, 0, 0.4}},  // the absolute floor
      // The quartiles are the sorted values at n·3 div 4 and n div 4, no interpolation.
      {{1, 1, 1, 1, 1, 3, 5, 9}, 0.0, 0.0, {0, 0, 0, 0, 0, 2 * 1.349 / 4, 4 * 1.349 / 4, 8 * 1.349 / 4}},
      {{10, 12, 14, 16, 100}, 0.0, 0.0, {-4 / 2.9652, -2 / 2.9652, 0, 2 / 2.9652, 86 / 2.9652}},
  };
  for (const auto& c : cases) {
    const std::vector<double> z = quality::detail::robust_z(c.values, c.relative, c.absolute);
    // The result has one score per value in the order of the input, and the size is asserted first
    // because the loop indexes both lists.
    ASSERT_EQ(z.size(), c.expected.size());
    for (size_t i = 0; i < z.size(); ++i) EXPECT_NEAR(z[i], c.expected[i], 1e-12) << i;
  }
}

TEST(RobustBackground, ClipsTwiceAndTakesTheMean) {
  // 1.4826 × MAD 1 brackets ±4.45 around 10: the 100 goes in the first pass, the 20 too.
  const quality::detail::Background b =
      quality::detail::robust_background({9, 10, 10, 11, 10, 9, 11, 10, 20, 100, 10, 10.5});
  // The ten values left sum to 100.5, so the level is 10.05. Their median would be 10, which is
  // how the test tells the two apart.
  EXPECT_NEAR(b.level, (9 + 10 + 10 + 11 + 10 + 9 + 11 + 10 + 10 + 10.5) / 10.0, 1e-12);
  // Distances from the median 10 are five times 0, once 0.5 and four times 1. With ten values the
  // middle pair, 0 and 0.5, is averaged to 0.25.
  EXPECT_NEAR(b.noise, 0.25 * 1.4826, 1e-12);
}

TEST(ExcessBrightness, NegatedMeanOfTheDifferences) {
  // Without a usable difference the answer is no value. A zero would claim that the sky was
  // exactly as bright as the model said.
  EXPECT_EQ(quality::excess_brightness(std::nullopt), std::nullopt);
  EXPECT_EQ(quality::excess_brightness(Json::array()), std::nullopt);
  EXPECT_EQ(quality::excess_brightness(parse_json(R"({"lines": [{"difference_mag": null}]})")), std::nullopt);
  // Magnitudes fall as brightness rises, hence the sign: -(-0.5 - 0.25) / 2 = 0.375. The entry "x"
  // is no object and is left out of both the sum and the count.
  EXPECT_EQ(quality::excess_brightness(
                parse_json(R"({"lines": [{"line": "Ha", "difference_mag": -0.5}, {"difference_mag": -0.25}, "x"]})")),
            0.375);
}

class Comparison : public AssessmentTest {
 protected:
  // Stores a light with a ready-made quality record, so no file is needed. Without a difference
  // the frame has no measured sky, which decides the scale its whole group is scored on.
  int64_t measured(int64_t block_id, const std::string& filter, double background, std::optional<double> difference,
                   const std::string& at) {
    const int64_t f = light(block_id, at, 300, filter);
    db::Frame row = stored(f);
    row.quality = Json{{"background", background}, {"noise", 2.0}};
    if (difference) row.sky_measured = Json{{"lines", Json::array({Json{{"difference_mag", *difference}}})}};
    db::update(db(), row);
    return f;
  }
};

TEST_F(Comparison, GroupsScalesAndOrder) {
  const int64_t b = block({});
  // Block b, filter "Ha": every sky measured, so scored on the residual.
  std::vector<int64_t> residual;
  // The frames share one capture time, so their place in the result rests on the tie-break, which
  // has to keep them in order of creation for all.back() to be the last one.
  for (const double d : {0.0, -0.01, 0.0, 0.01, -0.2})
    residual.push_back(measured(b, "Ha", 100, d, "2025-02-04T20:00:00"));
  // Filter "OIII": one frame without a measured sky puts the group on the background scale.
  std::vector<int64_t> background;
  const double levels[] = {100, 100.1, 100, 99.9, 97};
  for (int i = 0; i < 5; ++i) {
    background.push_back(measured(b, "OIII", levels[i], i == 0 ? std::nullopt : std::optional(0.0),
                                  "2025-02-04T19:0" + std::to_string(i) + ":00"));
  }
  const int64_t pair_block = block({});
  const int64_t pair_a = measured(pair_block, "Ha", 100, std::nullopt, "2025-02-04T18:00:00");
  // 100 against 900 is a large gap, yet both must score 0, because two frames do not show which of
  // them is unusual.
  measured(pair_block, "Ha", 900, std::nullopt, "2025-02-04T18:00:01");
  // The record becomes an array, which is no quality record. The frame is the earliest of the test
  // and would stand first in the result if it were counted.
  const int64_t unmeasured = light(b, "2025-02-04T17:00:00", 300, "Ha");
  db().exec("UPDATE frame SET quality = '[1]' WHERE id = ?", {unmeasured});

  const std::vector<quality::FrameQuality> all = quality::frame_quality(db());
  // Two frames of the pair, five of OIII and five of Ha, in order of capture time. The fixed
  // indexes below depend on this.
  ASSERT_EQ(all.size(), 12U);
  EXPECT_EQ(all[0].frame_id, pair_a);
  EXPECT_EQ(all[0].background_z, 0.0);
  EXPECT_EQ(all[1].background_z, 0.0);  // a group of two is never scored
  EXPECT_EQ(all[2].frame_id, background[0]);
  EXPECT_EQ(all.back().frame_id, residual.back());
  EXPECT_EQ(all.back().reference, "model residual");
  EXPECT_NEAR(all.back().background_z, 4.0, 1e-12);  // 0.2 mag over the 0.05 mag floor
  EXPECT_TRUE(all.back().outlier);
  // The two escaped bytes are the UTF-8 form of the Greek letter sigma.
  EXPECT_EQ(all.back().summary(), "sky 4.0\xCF\x83 brighter than the model expected");
  const quality::FrameQuality& darker = all[6];
  EXPECT_EQ(darker.frame_id, background[4]);
  EXPECT_EQ(darker.reference, "session median");
  EXPECT_NEAR(darker.background_z, -6.0, 1e-12);  // 3 below over the 0.5 floor
  EXPECT_EQ(darker.summary(), "sky 6.0\xCF\x83 darker than the rest of its night");
  EXPECT_EQ(all[2].summary(), "ordinary");
  EXPECT_EQ(all[2].noise, 2.0);

  EXPECT_EQ(quality::frame_quality(db(), 3.0, std::vector<int64_t>{b}).size(), 10U);
  // An empty selection means no blocks and gives nothing, unlike leaving the argument out, which
  // reads them all.
  EXPECT_TRUE(quality::frame_quality(db(), 3.0, std::vector<int64_t>{}).empty());
  // The second argument is the limit for an outlier: a score of 4 is one at 3 and no longer one at
  // 7.
  EXPECT_EQ(quality::frame_quality(db(), 7.0, std::vector<int64_t>{b}).back().outlier, false);
  // A block selection gives exactly the unrestricted read's scores of those blocks, whatever the
  // order of the ids, a repeated id or an id no block has.
  const struct {
    std::vector<int64_t> ids;
    std::set<int64_t> blocks;
  } selections[] = {{{pair_block, b}, {pair_block, b}},
                    {{b, b, pair_block, b}, {pair_block, b}},
                    {{pair_block, 987654}, {pair_block}},
                    {{987654}, {}}};
  for (const auto& selection : selections) {
    std::vector<quality::FrameQuality> expected;
    // Filtering the full result keeps its order, so the comparison below covers the order of the
    // restricted read as well as its scores.
    for (const quality::FrameQuality& q : all)
      if (q.session_id && selection.blocks.contains(*q.session_id)) expected.push_back(q);
    const std::vector<quality::FrameQuality> got = quality::frame_quality(db(), 3.0, selection.ids);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].frame_id, expected[i].frame_id);
      // Compared for exact equality, because restricting the blocks must not change which frames a
      // group is scored against.
      EXPECT_EQ(got[i].background_z, expected[i].background_z);
      EXPECT_EQ(got[i].reference, expected[i].reference);
    }
  }

  const std::vector<quality::SessionQuality> groups = quality::session_quality(db());
  ASSERT_EQ(groups.size(), 3U);
  // Groups with more outliers come first, and a tie keeps the order in which they were met. The
  // pair was met before both but has no outlier, so it goes last.
  EXPECT_EQ(groups[0].filter_name, "OIII");  // one outlier each, OIII met first
  EXPECT_EQ(groups[0].outliers, 1);
  EXPECT_EQ(groups[0].background, 100.0);
  // This is the plain spread of the values, without the floor of 0.5 that the scores of the same
  // group were divided by.
  EXPECT_NEAR(groups[0].spread, 0.1 * 1.4826, 1e-9);
  EXPECT_EQ(groups[1].filter_name, "Ha");
  EXPECT_EQ(groups[1].session_id, b);
  EXPECT_EQ(groups[2].session_id, pair_block);
  EXPECT_EQ(groups[2].frames, 2);
  EXPECT_EQ(groups[2].outliers, 0);
  // A group too small for scores still gets its figures: the median of 100 and 900 is 500, and
  // both frames lie 400 away from it.
  EXPECT_EQ(groups[2].background, 500.0);
  EXPECT_NEAR(groups[2].spread, 400 * 1.4826, 1e-9);
}

}  // namespace
}  // namespace corvane::test
