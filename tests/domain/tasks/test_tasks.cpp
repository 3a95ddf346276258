/*
 * Fixes the rules of the plain task values: specs, claims, results, progress reports, snapshots
 * and the texts they are stored as. No registry or runtime takes part; the tests build values and
 * compare them, or catch the error that a broken rule raises. Claims decide which tasks may run
 * side by side, and Snapshot::transition checks a state change against a table. It returns a
 * changed copy and leaves its source alone, so the tests chain the returned snapshots. The fixture
 * puts the clock back after each test.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/errors.hpp"
#include "domain/tasks/tasks.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using test::error_text;
using namespace corvane::tasks;

namespace {

// The default key "profile" is also the one Spec uses for the catalogue claim it adds, so
// shared(Resource::CATALOGUE) equals that claim.
Claim shared(Resource r, std::string key = "profile") { return Claim(r, std::move(key), Mode::SHARED); }
Claim exclusive(Resource r, std::string key = "profile") { return Claim(r, std::move(key), Mode::EXCLUSIVE); }

class TaskValues : public ::testing::Test {
 protected:
  void TearDown() override { clock::reset_source(); }
  // The creation time is taken from the clock when the snapshot is built, so a test that checks it
  // sets the clock first.
  Snapshot queued() { return Snapshot{.id = new_token(), .spec = Spec({.kind = "catalogue.scan", .scope = "/data"})}; }
};

}  // namespace

TEST_F(TaskValues, SpecAppendsTheSharedCatalogueClaimUnlessItClaimsTheCatalogue) {
  const Spec mutation({.kind = "catalogue.hash", .scope = "Catalogue", .claims = {exclusive(Resource::MUTATION)}});
  // The added claim comes after the task's own. Claims compare as a list here, so the order
  // counts.
  EXPECT_EQ(mutation.claims, (std::vector<Claim>{exclusive(Resource::MUTATION), shared(Resource::CATALOGUE)}));

  // A second, shared claim next to the exclusive one would say nothing new, so the list stays as
  // given.
  const Spec whole({.kind = "catalogue.snapshot", .scope = "Catalogue", .claims = {exclusive(Resource::CATALOGUE)}});
  EXPECT_EQ(whole.claims, std::vector<Claim>{exclusive(Resource::CATALOGUE)});

  const Spec bare({.kind = "backup.preview", .scope = "Job"});
  EXPECT_EQ(bare.claims, std::vector<Claim>{shared(Resource::CATALOGUE)});
  EXPECT_EQ(bare.origin, Origin::MANUAL);
  EXPECT_EQ(bare.lane, Lane::LONG);
  EXPECT_TRUE(bare.cancellable);

  // Rebuilding keeps the claims as they are: no second catalogue claim.
  const Spec owned = mutation.with_owner(std::string(32, 'a'));
  EXPECT_EQ(owned.owner, std::string(32, 'a'));
  EXPECT_EQ(owned.claims, mutation.claims);
}

TEST_F(TaskValues, ValuesRefuseBrokenRules) {
  EXPECT_EQ(error_text([] { Spec({.kind = "", .scope = "x"}); }), "Task kind and scope are required");
  EXPECT_EQ(error_text([] { Spec({.kind = "x", .scope = ""}); }), "Task kind and scope are required");
  EXPECT_EQ(error_text([] { Claim(Resource::SOURCE, ""); }), "A resource identity is required");
  EXPECT_EQ(error_text([] { Result(State::RUNNING); }), "A result must have a terminal outcome");
  // Each row breaks one counter, in the order sequence, current, total, so a check that skipped
  // one of them would show up.
  const std::tuple<int64_t, int64_t, std::optional<int64_t>> bad_progress[] = {{-1, 0, {}}, {0, -1, {}}, {0, 0, -1}};
  for (auto [sequence, current, total] : bad_progress) {
    EXPECT_EQ(error_text([&] { Progress("t", sequence, "", current, total); }),
              "Progress counters must be nonnegative");
  }
  EXPECT_THROW(Spec({.kind = "", .scope = "x"}), ValueError);
  // A known amount of nothing is a valid report.
  EXPECT_EQ(Progress("t", 0, "", 0, 0).total, 0);
}

TEST_F(TaskValues, ClaimConflicts) {
  struct Case {
    Claim a, b;
    bool conflict;
    const char* why;
  };
  // A conflict needs the same resource and at least one exclusive side; the resource then decides
  // how keys count. Catalogue and mutation ignore them. Storage compares them, but "*" may be any
  // volume and so matches all. Sources compare as paths, folder by folder: /srv/data overlaps
  // /srv/data/night1 but not /srv/database, although the text is a prefix. Repositories need equal
  // keys, so /backup and /backup/inner can be used together.
  const Case cases[] = {
      {exclusive(Resource::CATALOGUE), exclusive(Resource::MUTATION), false, "different resources"},
      {shared(Resource::CATALOGUE), shared(Resource::CATALOGUE), false, "two shared claims"},
      {exclusive(Resource::CATALOGUE), shared(Resource::CATALOGUE), true, "exclusive catalogue against the shared one"},
      {exclusive(Resource::CATALOGUE, "a"), exclusive(Resource::CATALOGUE, "b"), true, "catalogue ignores keys"},
      {exclusive(Resource::MUTATION, "a"), shared(Resource::MUTATION, "b"), true, "mutation ignores keys"},
      {exclusive(Resource::STORAGE, "vol-1"), exclusive(Resource::STORAGE, "vol-2"), false, "two identified volumes"},
      {exclusive(Resource::STORAGE, "vol-1"), exclusive(Resource::STORAGE, "vol-1"), true, "the same volume"},
      {exclusive(Resource::STORAGE, "vol-1"), exclusive(Resource::STORAGE, "*"), true,
       "identified against unidentified"},
      {shared(Resource::STORAGE, "*"), shared(Resource::STORAGE, "*"), false, "two shared unidentified"},
      {shared(Resource::STORAGE, "*"), exclusive(Resource::STORAGE, "vol-1"), true,
       "shared unidentified against exclusive"},
      {exclusive(Resource::SOURCE, "/srv/data"), exclusive(Resource::SOURCE, "/srv/data/night1"), true,
       "folder inside"},
      {exclusive(Resource::SOURCE, "/srv/data/night1"), exclusive(Resource::SOURCE, "/srv/data"), true,
       "folder around"},
      {exclusive(Resource::SOURCE, "/srv/data"), exclusive(Resource::SOURCE, "/srv/database"), false,
       "sibling data/database"},
      {exclusive(Resource::SOURCE, "/srv/a"), exclusive(Resource::SOURCE, "/srv/b"), false, "siblings"},
      {exclusive(Resource::SOURCE, "/"), exclusive(Resource::SOURCE, "/srv/a"), true, "a root overlaps everything"},
      {exclusive(Resource::SOURCE, "/srv/a/"), exclusive(Resource::SOURCE, "/srv/a"), true, "trailing separator"},
      {shared(Resource::SOURCE, "/srv/a"), exclusive(Resource::SOURCE, "/srv/a"), true, "shared against exclusive"},
      {shared(Resource::SOURCE, "/srv/a"), shared(Resource::SOURCE, "/srv/a"), false, "two shared on one folder"},
      {exclusive(Resource::REPOSITORY, "/backup"), exclusive(Resource::REPOSITORY, "/backup"), true, "same repository"},
      {exclusive(Resource::REPOSITORY, "/backup"), exclusive(Resource::REPOSITORY, "/backup/inner"), false,
       "repositories compare by key"},
      {exclusive(Resource::DISPATCHER), exclusive(Resource::DISPATCHER), true, "one dispatcher"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(conflicts(c.a, c.b), c.conflict) << c.why;
    // The table lists each pair in one order, but the answer must not depend on which side asks.
    EXPECT_EQ(conflicts(c.b, c.a), c.conflict) << c.why << " (reversed)";
  }
}

// The wildcard is the cautious choice: a volume nobody could identify conflicts with other
// exclusive storage claims instead of passing as a separate one.
TEST_F(TaskValues, StorageClaimOfAnUnidentifiedVolumeUsesTheWildcard) {
  EXPECT_EQ(storage_claim(std::nullopt), exclusive(Resource::STORAGE, "*"));
  EXPECT_EQ(storage_claim(""), exclusive(Resource::STORAGE, "*"));
  EXPECT_EQ(storage_claim("uuid-1"), exclusive(Resource::STORAGE, "uuid-1"));
}

TEST_F(TaskValues, ClaimsWorkAsSetMembersAndMapKeys) {
  // Three claims go in and two stay: the equal pair collapses, while the mode is part of the
  // comparison and keeps the shared one apart.
  std::set<Claim> set{exclusive(Resource::SOURCE, "/a"), exclusive(Resource::SOURCE, "/a"),
                      shared(Resource::SOURCE, "/a")};
  EXPECT_EQ(set.size(), 2u);
  std::map<Claim, int> map;
  map[storage_claim("v")] += 1;
  map[storage_claim("v")] += 1;
  EXPECT_EQ(map.at(exclusive(Resource::STORAGE, "v")), 2);
}

TEST_F(TaskValues, StoredVocabularyRoundTripsAndRefusesUnknownText) {
  // Listed by hand, so a new state has to be added here and in the transition test to be covered.
  for (State s : {State::QUEUED, State::RUNNING, State::STOPPING, State::FINISHING, State::SUCCEEDED, State::FAILED,
                  State::CANCELLED, State::INTERRUPTED}) {
    EXPECT_EQ(from_text<State>(to_text(s)), s);
  }
  // The stored text is not always the enumerator's name in lower case, so renaming an enumerator
  // must not change it.
  EXPECT_EQ(to_text(Resource::MUTATION), "catalogue_mutation");
  EXPECT_EQ(to_text(Resource::DISPATCHER), "backup_dispatcher");
  EXPECT_EQ(from_text<Origin>("windows"), Origin::WINDOWS);
  EXPECT_EQ(from_text<Lane>("read"), Lane::READ);
  EXPECT_EQ(from_text<Mode>("shared"), Mode::SHARED);
  // Matching is case-sensitive: "queued" is the stored form.
  EXPECT_THROW(from_text<State>("Queued"), ValueError);
  EXPECT_THROW(from_text<Resource>("disk"), ValueError);
}

TEST_F(TaskValues, TransitionTableHolds) {
  const std::vector<State> all = {State::QUEUED,    State::RUNNING, State::STOPPING,  State::FINISHING,
                                  State::SUCCEEDED, State::FAILED,  State::CANCELLED, State::INTERRUPTED};
  // Terminal states have no entry, so the lookup fails and each target is refused. Staying in the
  // same state is refused too. Of the 64 pairs 11 are legal, and FINISHING to QUEUED is the one
  // way back, used for a deferral.
  const std::map<State, std::set<State>> legal = {
      {State::QUEUED, {State::RUNNING, State::CANCELLED, State::INTERRUPTED}},
      {State::RUNNING, {State::STOPPING, State::FINISHING}},
      {State::STOPPING, {State::FINISHING}},
      {State::FINISHING, {State::SUCCEEDED, State::FAILED, State::CANCELLED, State::INTERRUPTED, State::QUEUED}},
  };
  for (State from : all) {
    Snapshot s = queued();
    s.state = from;
    for (State to : all) {
      const auto it = legal.find(from);
      const bool ok = it != legal.end() && it->second.contains(to);
      const std::string label = std::string(to_text(from)) + " -> " + std::string(to_text(to));
      if (ok) {
        const Snapshot next = s.transition(to);
        EXPECT_EQ(next.state, to) << label;
        EXPECT_EQ(next.revision, s.revision + 1) << label;
      } else {
        // The message names both states by their stored text, which is how the label is built.
        EXPECT_EQ(error_text([&] { s.transition(to); }), "Illegal task transition: " + label);
      }
    }
  }
  // The table compares messages; this checks the exception type.
  EXPECT_THROW(queued().transition(State::SUCCEEDED), IllegalTransition);
}

TEST_F(TaskValues, TransitionStampsStartAndFinishOnly) {
  clock::set_source([] { return int64_t{1'700'000'000'000'000}; });
  Snapshot s = queued();
  const std::string created = s.created_at;
  EXPECT_EQ(created, "2023-11-14T22:13:20+00:00");

  // Ten seconds and one microsecond later: the fraction appears in the stamp, while the whole
  // second above was written without one.
  clock::set_source([] { return int64_t{1'700'000'010'000'001}; });
  const Snapshot running = s.transition(State::RUNNING);
  EXPECT_EQ(running.started_at, "2023-11-14T22:13:30.000001+00:00");
  EXPECT_FALSE(running.finished_at);

  const Progress waiting("id", 0, "Waiting for the drive");
  const Snapshot finishing = running.transition(State::FINISHING, {.result = Result(State::FAILED, {}, "boom")});
  EXPECT_EQ(finishing.result, Result(State::FAILED, {}, "boom"));
  clock::set_source([] { return int64_t{1'700'000'020'000'000}; });
  // An empty optional is passed on purpose: it clears the result, while a field left out keeps its
  // old value.
  const Snapshot back = finishing.transition(
      State::QUEUED, {.result = std::optional<Result>{}, .retry_at = "2030-01-01T00:00:00+00:00", .progress = waiting});
  EXPECT_EQ(back.created_at, created);
  EXPECT_EQ(back.started_at, running.started_at);
  // QUEUED is not terminal, so going back sets no finish time.
  EXPECT_FALSE(back.finished_at);
  EXPECT_FALSE(back.result);
  EXPECT_EQ(back.retry_at, "2030-01-01T00:00:00+00:00");
  EXPECT_EQ(back.progress, waiting);
  // Running is 1, finishing 2 and queued 3; the new result, retry time and progress count as part
  // of the one change.
  EXPECT_EQ(back.revision, 3);

  const Snapshot rerun = back.transition(State::RUNNING);
  // Each start stamps anew, so after a deferral started_at tells of the latest run while
  // created_at keeps the first submission.
  EXPECT_EQ(rerun.started_at, "2023-11-14T22:13:40+00:00");
  const Snapshot done = rerun.transition(State::FINISHING).transition(State::SUCCEEDED, {.result = Result()});
  EXPECT_EQ(done.finished_at, "2023-11-14T22:13:40+00:00");
  EXPECT_TRUE(done.terminal());
  EXPECT_EQ(done.retry_at, "2030-01-01T00:00:00+00:00");  // untouched unless changed
}

TEST_F(TaskValues, ReportIdentityAcceptsOnlyRunReferences) {
  const std::string hex = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(report_identity("backup-run:" + hex), std::make_pair(std::string("backup-run"), hex));
  EXPECT_EQ(report_identity("recovery-run:" + hex), std::make_pair(std::string("recovery-run"), hex));
  // Near misses, one rule at a time: upper-case digits, 31 digits, 33 digits, another prefix and a
  // plain path. The one ending in a colon has 32 characters after the prefix, so a check of the
  // length alone would let it through.
  const std::optional<std::string> refused[] = {
      "backup-run:0123456789ABCDEF0123456789abcdef",
      "backup-run:" + hex.substr(1),
      "backup-run:" + hex + "0",
      "scan-root:12",
      "/home/me/report.html",
      "backup-run:" + hex.substr(0, 31) + ":",
      std::nullopt,
  };
  for (const auto& r : refused) EXPECT_FALSE(report_identity(r)) << r.value_or("null");
}

TEST_F(TaskValues, TokensAreThirtyTwoLowercaseHexDigits) {
  const std::string t = new_token();
  EXPECT_TRUE(is_token(t)) << t;
  EXPECT_NE(new_token(), t);
  // One digit short, then the right length in upper case, then a letter just past the hex range.
  EXPECT_FALSE(is_token(std::string(31, 'a')));
  EXPECT_FALSE(is_token(std::string(32, 'A')));
  EXPECT_FALSE(is_token(std::string(32, 'g')));
}
