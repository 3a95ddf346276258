/*
 * Tests the two kinds of path rule in the catalogue: ignored trees, and rules that mark light
 * frames as auxiliary captures. Most cases add rules and frames through the fixture's single open
 * session, call ignore_rules or capture_purpose, and read the rows back through the same session,
 * so nothing needs a commit. Both kinds belong to one volume, cover whole folders and not mere
 * text prefixes, and replace narrower rules when a wider one is added. For purposes, the source
 * stored beside the value decides whether a rule may overwrite it.
 */
#include <gtest/gtest.h>

#include <map>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/volumes/capture_purpose.hpp"
#include "domain/volumes/ignore_rules.hpp"
#include "support/errors.hpp"
#include "support/profile.hpp"

using namespace corvane;
using platform::System;

namespace {

// Purpose and source of a frame, "-" for none.
struct Purpose {
  // Tests compare value and source together, because the same purpose can come from a rule, a
  // snapshot folder or a choice by hand.
  std::string purpose, source;
  bool operator==(const Purpose&) const = default;
};
// Lets a failed comparison print readable text such as auxiliary/path_rule.
std::ostream& operator<<(std::ostream& out, const Purpose& p) { return out << p.purpose << "/" << p.source; }

}  // namespace

// One uncommitted catalogue per test with two volumes.
class PathRules : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    engine_ = db::create_db_engine(data_dir() / "corvane.sqlite3");
    // The session needs the engine, and add_location needs the session, so this order is fixed.
    // TearDown goes the other way and ends the session before disposing of the engine.
    session_.emplace(engine_);
    volume = add_location("fsuuid-a");
    other = add_location("fsuuid-b");
  }
  void TearDown() override {
    session_.reset();
    engine_->dispose();
    ProfileTest::TearDown();
  }
  db::Session& db() { return *session_; }

  int64_t add_location(const std::string& id) {
    db::StorageLocation l{.label = id, .volume_id = id};
    db::insert(db(), l);
    return l.id;
  }
  std::vector<std::string> ignored(int64_t location) {
    // Keeping a list and not a set means that a leftover or duplicate rule fails the comparison.
    std::vector<std::string> out;
    for (const auto& r : ignore_rules::rules_for_location(db(), location)) out.push_back(r.relative_path);
    return out;
  }
  std::vector<std::string> purpose_rules(int64_t location) {
    std::vector<std::string> out;
    for (const auto& r : capture_purpose::rules_for_location(db(), location)) out.push_back(r.relative_path);
    return out;
  }
  int64_t frame(db::Frame f) {
    // Unset fields get the first volume and the type "light", so a frame without a type cannot be
    // made through this helper.
    if (!f.storage_location_id) f.storage_location_id = volume;
    if (!f.frame_type) f.frame_type = "light";
    db::insert(db(), f);
    return f.id;
  }
  Purpose purpose(int64_t frame_id) {
    // The id must name an existing frame, as the result is used without a check.
    const auto f = db::get<db::Frame>(db(), frame_id);
    return {f->capture_purpose.value_or("-"), f->capture_purpose_source.value_or("-")};
  }

  int64_t volume = 0;
  int64_t other = 0;

 private:
  std::shared_ptr<db::Engine> engine_;
  std::optional<db::Session> session_;
};

// The refusal reports the rule already in force, "Lights", and not the deeper path that was asked
// for. The error is caught by hand so that its rule can be inspected; FAIL ends the test if
// nothing was thrown.
TEST_F(PathRules, IgnoringInsideAnIgnoredTreeIsRefused) {
  ignore_rules::ignore(db(), volume, "Lights");
  try {
    ignore_rules::ignore(db(), volume, "Lights/M31/Trash");
    FAIL() << "no error";
  } catch (const ignore_rules::AlreadyIgnoredError& e) {
    EXPECT_EQ(e.rule().relative_path, "Lights");
    EXPECT_EQ(e.message(), "Lights");
  }
  EXPECT_EQ(ignored(volume), (std::vector<std::string>{"Lights"}));
}

// Ignoring "./Lights//" is first tidied to "Lights", which then absorbs M31, M42/x and M310 on
// this volume. The equal path on the other volume must remain.
TEST_F(PathRules, IgnoringATreeReplacesTheRulesBelowIt) {
  ignore_rules::ignore(db(), volume, "Lights/M31");
  ignore_rules::ignore(db(), volume, "Lights/M42/x");
  ignore_rules::ignore(db(), volume, "Lights/M310");
  ignore_rules::ignore(db(), other, "Lights/M31");
  const auto rule = ignore_rules::ignore(db(), volume, "./Lights//");
  EXPECT_EQ(rule.relative_path, "Lights");
  EXPECT_FALSE(rule.created_at.empty());
  EXPECT_EQ(ignored(volume), (std::vector<std::string>{"Lights"}));
  EXPECT_EQ(ignored(other), (std::vector<std::string>{"Lights/M31"}));

  // An empty path means the volume's root, so it replaces "Lights" and covers every path there.
  // Two rules are left in all: this one and the other volume's.
  ignore_rules::ignore(db(), volume, "");
  EXPECT_EQ(ignored(volume), (std::vector<std::string>{""}));
  EXPECT_EQ(ignore_rules::effective_rule(db(), volume, "any/where/x.fits")->relative_path, "");
  EXPECT_EQ(ignore_rules::all_rules(db()).size(), 2u);
}

// A path no rule covers gives nothing back. Otherwise the covering rule is removed and returned,
// so asking about Lights/M31/x ends the ignoring of all of "Lights".
TEST_F(PathRules, StoppingRemovesTheClosestCoveringRule) {
  ignore_rules::ignore(db(), volume, "Lights");
  EXPECT_EQ(ignore_rules::stop_ignoring(db(), volume, "Flats"), std::nullopt);
  EXPECT_EQ(ignore_rules::stop_ignoring(db(), volume, "Lights/M31/x")->relative_path, "Lights");
  EXPECT_TRUE(ignored(volume).empty());
}

TEST_F(PathRules, CoveringFollowsTheSystemsLetterCase) {
  db::IgnoredPath outer{.storage_location_id = volume, .relative_path = "lights"};
  db::IgnoredPath inner{.storage_location_id = volume, .relative_path = "lights/m31"};
  // The nested rules are inserted directly, because ignore() refuses a rule inside an ignored tree
  // and replaces those below a new one.
  db::insert(db(), outer);
  db::insert(db(), inner);
  struct Case {
    std::string path;
    System system;
    std::optional<std::string> rule;
  };
  // With both rules covering a path the deeper one wins, and letter case is disregarded on Windows
  // but not on Linux. lights/m310 starts with the text lights/m31 but is a different folder, so it
  // falls back to "lights".
  for (const Case& c : {Case{"Lights/M31/a.fits", System::Windows, "lights/m31"},
                        Case{"Lights/M31/a.fits", System::Linux, std::nullopt},
                        Case{"lights/m31/a.fits", System::Linux, "lights/m31"},
                        Case{"lights/m310/a.fits", System::Linux, "lights"},
                        Case{"flats/a.fits", System::Linux, std::nullopt}}) {
    const auto rule = ignore_rules::effective_rule(db(), volume, c.path, c.system);
    EXPECT_EQ(rule ? std::optional(rule->relative_path) : std::nullopt, c.rule) << c.path;
  }
}

// A new rule also replaces a purpose that was set automatically from a snapshot folder, but not
// one set by hand. Stacks, flats, the similarly named Testsuite folder and the other volume stay
// untouched.
TEST_F(PathRules, AnAuxiliaryRuleMarksOnlyUnsetRawLightsBelowIt) {
  const int64_t plain = frame({.relative_path = "Tests/a.fits"});
  const int64_t snapshot = frame({.relative_path = "Tests/Snapshots/b.fits", .capture_purpose = "auxiliary",
                                  .capture_purpose_source = "snapshot_path"});
  const int64_t by_hand = frame({.relative_path = "Tests/c.fits", .capture_purpose = "science", .capture_purpose_source = "manual"});
  const int64_t processed = frame({.relative_path = "Tests/d.fits", .processing_origin = "stack"});
  const int64_t flat = frame({.relative_path = "Tests/e.fits", .frame_type = "flat"});
  const int64_t beside = frame({.relative_path = "Testsuite/f.fits"});
  const int64_t elsewhere = frame({.storage_location_id = other, .relative_path = "Tests/a.fits"});

  const auto rule = capture_purpose::add_auxiliary_rule(db(), volume, "Tests");
  EXPECT_EQ(rule.purpose, "auxiliary");
  EXPECT_EQ(purpose(plain), (Purpose{"auxiliary", "path_rule"}));
  EXPECT_EQ(purpose(snapshot), (Purpose{"auxiliary", "path_rule"}));
  EXPECT_EQ(purpose(by_hand), (Purpose{"science", "manual"}));
  for (int64_t unchanged : {processed, flat, beside, elsewhere}) EXPECT_EQ(purpose(unchanged), (Purpose{"-", "-"}));
}

TEST_F(PathRules, ARuleBelowAnotherChangesNothingAndRemovalKeepsPurposes) {
  const auto tests = capture_purpose::add_auxiliary_rule(db(), volume, "Tests");
  const int64_t later = frame({.relative_path = "Tests/Sub/x.fits"});
  // "Tests" already covers this folder, so the existing rule is returned and no frames are marked.
  // The frame added after that rule therefore keeps its unset purpose.
  const auto same = capture_purpose::add_auxiliary_rule(db(), volume, "Tests/Sub");
  EXPECT_EQ(same, tests);
  EXPECT_EQ(purpose(later), (Purpose{"-", "-"}));

  const int64_t marked = frame({.relative_path = "Tests/y.fits", .capture_purpose = "auxiliary", .capture_purpose_source = "path_rule"});
  // Removal accepts any path below the rule and takes away the covering rule, but frames it had
  // marked keep their purpose and source.
  EXPECT_EQ(capture_purpose::remove_rule(db(), volume, "Tests/Sub/x.fits")->relative_path, "Tests");
  EXPECT_TRUE(purpose_rules(volume).empty());
  EXPECT_EQ(purpose(marked), (Purpose{"auxiliary", "path_rule"}));

  capture_purpose::add_auxiliary_rule(db(), volume, "A/B");
  capture_purpose::add_auxiliary_rule(db(), volume, "A/C");
  // The wider rule takes the place of both narrower ones.
  capture_purpose::add_auxiliary_rule(db(), volume, "A");
  EXPECT_EQ(purpose_rules(volume), (std::vector<std::string>{"A"}));
}

// Works on plain values, so it needs no catalogue.
TEST(CapturePurpose, AutomaticClassification) {
  using capture_purpose::Classification;
  struct Case {
    std::string path;
    std::optional<std::string> type;
    std::vector<std::string> rules;
    System system;
    std::optional<Classification> result;
  };
  const Classification snapshot{"auxiliary", "snapshot_path"};
  const Classification rule{"auxiliary", "path_rule"};
  // A snapshot folder counts at any depth and in any letter case, even on Linux, but a file called
  // snapshot.fits does not. A path rule takes precedence over the snapshot folder, "" covers the
  // whole volume, and a flat or a frame without a type gets no classification.
  const Case cases[] = {
      {"Snapshots/x.fits", "light", {}, System::Linux, snapshot},
      {"a/SNAPSHOT/b/x.fits", "light", {}, System::Linux, snapshot},
      {"Snapshot/x.fits", "flat", {}, System::Linux, std::nullopt},
      {"Lights/snapshot.fits", "light", {}, System::Linux, std::nullopt},
      {"Tests/Snapshot/x.fits", "light", {"Tests"}, System::Linux, rule},
      {"tests/x.fits", "light", {"Tests"}, System::Windows, rule},
      {"tests/x.fits", "light", {"Tests"}, System::Linux, std::nullopt},
      {"Lights/x.fits", "light", {"Tests", ""}, System::Linux, rule},
      {"Lights/x.fits", std::nullopt, {""}, System::Linux, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(capture_purpose::automatic_classification(c.path, c.type, c.rules, c.system), c.result) << c.path;
  }
}

// Setting a purpose on a block touches its two raw lights and skips the flat and the stack.
TEST_F(PathRules, CaptureBlockPurposeByHand) {
  db::ObservingSession block;
  db::insert(db(), block);
  const int64_t a = frame({.session_id = block.id, .relative_path = "L/a.fits"});
  const int64_t b = frame({.session_id = block.id, .relative_path = "L/b.fits", .capture_purpose = "auxiliary",
                           .capture_purpose_source = "snapshot_path"});
  const int64_t flat = frame({.session_id = block.id, .relative_path = "L/f.fits", .frame_type = "flat"});
  const int64_t stack = frame({.session_id = block.id, .relative_path = "L/s.fits", .processing_origin = "stack"});

  // The count covers frames that changed in value or source: b was already auxiliary, but its
  // source becomes manual, so the result is 2. Repeating the call finds nothing to change and
  // gives 0.
  EXPECT_EQ(capture_purpose::set_session_purpose(db(), block.id, "auxiliary"), 2);
  EXPECT_EQ(capture_purpose::set_session_purpose(db(), block.id, "auxiliary"), 0);
  EXPECT_EQ(purpose(b), (Purpose{"auxiliary", "manual"}));
  EXPECT_EQ(capture_purpose::set_session_purpose(db(), block.id, "science"), 2);
  EXPECT_EQ(purpose(a), (Purpose{"science", "manual"}));
  EXPECT_EQ(purpose(flat), (Purpose{"-", "-"}));
  EXPECT_EQ(purpose(stack), (Purpose{"-", "-"}));
  // An unknown purpose is rejected with its name in the message.
  EXPECT_EQ(test::error_text([&] { capture_purpose::set_session_purpose(db(), block.id, "other"); }),
            "unsupported capture purpose: other");
}
