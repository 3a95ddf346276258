/*
 * Checks how paths, group names and logs of a batch run are read. One group name, found on a
 * folder or on a master file, is normalised into a signature text, which the path tests obtain
 * from whole paths, the signature tests from bare names, and the description test turns into a
 * readable line. The step folder in a path also fixes the run's root, and the log folder is looked
 * up from there. The last test feeds a log through the frame counter, then shows that unusable log
 * files give an empty map instead of an error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "domain/headers/readers_fixtures.hpp"
#include "domain/headers/wbpp.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::wbpp;
namespace fx = corvane::test::fixtures;

namespace {
// Here the group name sits on the parent folder, while the file name itself carries no
// configuration.
const std::string CALIBRATED =
    "Archive/M31/pi/calibrated/Light_BIN-1_6248x4176_EXPOSURE-300.00s_FILTER-L_Mono/frame_0001_c.xisf";
// Here the group name is part of the file name, with extra words before and after it that must not
// reach the signature.
const std::string MASTER = "Archive/M31/pi/master/masterLight_BIN-1_6248x4176_EXPOSURE-300.00s_FILTER-L_mono_autocrop.xisf";
}  // namespace

// The three results are independent: a master outside a step folder still has a signature, and a
// step folder without a group name still gives a step and a root.
TEST(Wbpp, StepRunAndSignatureOfAPath) {
  struct Case {
    std::string path;
    std::optional<std::string> stage;
    std::optional<std::string> root;
    std::optional<std::string> signature;
  };
  // Copy and master must give exactly this same text, because equal signatures are what pair a
  // master with its copies.
  const std::string light = "light|bin1|6248x4176|exp300.0|filtL";
  // A step needs a folder: calibrated.xisf is a file name and gives nothing. Folder names match in
  // any case and with either slash. An empty root, as for FastIntegration/a.xisf, means the step
  // folder comes first in the path and differs from no root at all.
  const std::vector<Case> cases = {
      {CALIBRATED, "calibrated", "Archive/M31/pi", light},
      {MASTER, "master", "Archive/M31/pi", light},
      {"Master/M31/pi/registered/x.xisf", "registered", "Master/M31/pi", std::nullopt},
      {"pi\\CALIBRATED\\Flat_BIN-2_4144x2822_FILTER-Ha_CFA\\f.xisf", "calibrated", "pi",
       "flat|bin2|4144x2822|expNone|filtHa"},
      {"FastIntegration/a.xisf", "registered", "", std::nullopt},
      {"run/cosmetic/a.xdrz", "cosmetized", "run", std::nullopt},
      {"run/Debayered/x/a.xisf", "debayered", "run", std::nullopt},
      {"calibrated.xisf", std::nullopt, std::nullopt, std::nullopt},
      {"M31/final/M31_final.xisf", std::nullopt, std::nullopt, std::nullopt},
      {"masterDark_BIN-1_6248x4176_EXPOSURE-300.00s.xisf", std::nullopt, std::nullopt,
       "dark|bin1|6248x4176|exp300.0|filtNone"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stage_of(c.path), c.stage) << c.path;
    EXPECT_EQ(pipeline_root(c.path), c.root) << c.path;
    EXPECT_EQ(signature_for(c.path), c.signature) << c.path;
  }
}

TEST(Wbpp, ConfigurationSignatures) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"Light_BIN-1_6248x4176_EXPOSURE-60s_FILTER-Ha_RGB_N-1", "light|bin1|6248x4176|exp60.0|filtHa"},
      {"Light_BIN-1_6248x4176_EXPOSURE-60.000s_FILTER-Ha", "light|bin1|6248x4176|exp60.0|filtHa"},
      {"LIGHT_BIN-2_100x200_EXPOSURE-0.5s", "light|bin2|100x200|exp0.5|filtNone"},
      {"MasterBias_BIN-1_10x20_EXPOSURE-2.675s_FILTER- O III _x", "bias|bin1|10x20|exp2.67|filtO III"},
      {"masterFlat_BIN-1_BIN-x_10x20_EXPOSURE-2.25s", "flat|bin1|10x20|exp2.25|filtNone"},
      {"Light_bin-1_6248x4176", std::nullopt},       // tokens keep their case
      {"Light_BIN-1_EXPOSURE-300s", std::nullopt},    // no geometry
      {"Light_6248x4176", std::nullopt},              // no binning
      {"Science_BIN-1_6248x4176", std::nullopt},      // no category
      {"master_Light_BIN-1_6248x4176", std::nullopt},
      {"Light_BIN-1_6248x4176_EXPOSURE-1.2.3s", std::nullopt},  // an exposure that is not a number
      {"Light_BIN-1_6248x4176_EXPOSURE-abc_EXPOSURE-5s", "light|bin1|6248x4176|exp5.0|filtNone"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(config_signature(name), expected) << name;
}

TEST(Wbpp, DescribeSignature) {
  // A part that is None drops out of the line, and text without all five parts comes back
  // unchanged. The escaped byte pair is the UTF-8 middle dot, spelled as bytes so the source
  // encoding plays no part.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {"light|bin1|6248x4176|exp300.0|filtL", "Light \xC2\xB7 L \xC2\xB7 300.0 s \xC2\xB7 6248x4176 \xC2\xB7 bin 1"},
      {"flat|bin2|4144x2822|expNone|filtHa", "Flat \xC2\xB7 Ha \xC2\xB7 4144x2822 \xC2\xB7 bin 2"},
      {"dark|bin1|10x20|exp60.0|filtNone", "Dark \xC2\xB7 60.0 s \xC2\xB7 10x20 \xC2\xB7 bin 1"},
      {"light|bin1|6248x4176|exp300.0", "light|bin1|6248x4176|exp300.0"},
      {"", "-"},
      {std::nullopt, "-"},
  };
  for (const auto& [signature, expected] : cases) EXPECT_EQ(describe_signature(signature), expected);
}

TEST(Wbpp, LogFolderOfARun) {
  test::TempDir dir;
  const fs::path run = dir.path() / "M31" / "pi";
  fs::create_directories(run / "calibrated" / "Light_BIN-1");
  fs::create_directories(run / "master");
  // The folder is looked up on disk: the run's root is already known from the path, but the logs
  // folder does not exist yet.
  EXPECT_FALSE(log_directory(run / "calibrated" / "Light_BIN-1" / "f.xisf"));
  fs::create_directories(run / "logs");
  EXPECT_EQ(log_directory(run / "calibrated" / "Light_BIN-1" / "f.xisf"), run / "logs");
  EXPECT_EQ(log_directory(run / "master" / "m.xisf"), run / "logs");
  // No step folder in this path, so there is no run root to look below.
  EXPECT_FALSE(log_directory(dir.path() / "M31" / "x.xisf"));
}

TEST(Wbpp, MasterFrameCountsFromALog) {
  test::TempDir dir;
  // An integration line leaves a count pending for the next master written: 30 goes to the Flat
  // and 50 to the Dark. The Bias finds none left, and the registration line keeps 40 from reaching
  // the Light. Fast integration names count and file in one line, where 38 integrated counts, not
  // 40. Line ends may be LF, CRLF or a lone CR, and the last marker has no path after it.
  const std::string log =
      "[2024-03-01 21:00:00] Integration of 30 images:\n"
      "[2024-03-01 21:00:01] * Writing master Flat frame:\r\n"
      "[2024-03-01 21:00:01] C:\\WBPP\\master\\masterFlat_BIN-1_6248x4176_FILTER-L_mono.xisf\r\n"
      "Integration of 50 images:\n"
      "* Writing master Dark frame:\n"
      "[2024-03-01 21:05:00] C:/WBPP/master/masterDark_BIN-1_6248x4176_EXPOSURE-300.00s.xisf \n"
      "* Writing master Bias frame:\n"
      "C:/WBPP/master/masterBias_no_pending.xisf\n"
      "Integration of 40 images:\n"
      "Registration of 40 light frames\n"
      "* Writing master Light frame:\n"
      "C:/WBPP/master/masterLight_no_count.xisf\n"
      "[t] Fast integration completed (38 of 40 integrated): master Light saved at path "
      "/data/WBPP/master/masterLight_BIN-1_6248x4176_EXPOSURE-300.00s_FILTER-L_fastIntegration.xisf\r"
      "Integration of 7 images:\n"
      "* Writing master Flat frame:\n"
      "C:/WBPP/master/masterFlat_\xff.xisf\n"
      "integration of 9 images:\n"
      "* Writing master Dark frame:";
  fx::write_bytes(dir.path() / "wbpp.log", log);
  // Keys are bare file names, whichever slash the log used. The invalid byte in the last Flat's
  // name arrives as the UTF-8 replacement character.
  const std::map<std::string, int64_t> expected = {
      {"masterFlat_BIN-1_6248x4176_FILTER-L_mono.xisf", 30},
      {"masterDark_BIN-1_6248x4176_EXPOSURE-300.00s.xisf", 50},
      {"masterLight_BIN-1_6248x4176_EXPOSURE-300.00s_FILTER-L_fastIntegration.xisf", 38},
      {"masterFlat_\xEF\xBF\xBD.xisf", 7},
  };
  EXPECT_EQ(master_frame_counts(dir.path() / "wbpp.log"), expected);
  EXPECT_TRUE(master_frame_counts(dir.path() / "missing.log").empty());
  EXPECT_TRUE(master_frame_counts(dir.path()).empty());

  // A log above the size cap is skipped like an unreadable one; a pipe never blocks the reading.
  fx::write_bytes(dir.path() / "huge.log", "Integration of 3 images:\n* Writing master Dark frame:\nd.xisf\n");
  // Counted once while small, so the empty result after growing comes from the size alone.
  EXPECT_EQ(master_frame_counts(dir.path() / "huge.log").size(), 1u);
  // Growing the file keeps its first bytes, so the valid entry is still there, one byte over the
  // cap.
  fs::resize_file(dir.path() / "huge.log", MAX_LOG_BYTES + 1);
  EXPECT_TRUE(master_frame_counts(dir.path() / "huge.log").empty());
  // Nothing opens the writing end, so a plain open for reading would wait forever and hang the
  // test.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.log").c_str(), 0600), 0);
  EXPECT_TRUE(master_frame_counts(dir.path() / "pipe.log").empty());
}
