/*
 * Pins down how a Registry admits, blocks, orders and finishes tasks. Each test works on a new
 * Registry under a clock fixed at T0, so timestamps, retry times and queue scores are exact and
 * move only when a test calls at(). Tasks get in by two routes: submit then start, which refuses a
 * blocked task, or put then hold, which installs a running task whatever it conflicts with. The
 * tests then read availability, blockers, held and snapshots to see what a transition changed.
 */
#include <gtest/gtest.h>

#include "domain/tasks/task_registry.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using namespace corvane::tasks;
using corvane::task_registry::Registry;

namespace {

// Microseconds since the Unix epoch; T0 is 2023-11-14T22:13:20 UTC.
constexpr int64_t T0 = 1'700'000'000'000'000;
constexpr int64_t SECOND = 1'000'000;

// Spec adds a shared catalogue claim to a claim list without a catalogue claim, so even spec("a")
// conflicts with a task that claims the catalogue exclusively.
Spec spec(std::string kind, std::vector<Claim> claims = {}, Lane lane = Lane::LONG) {
  return Spec({.kind = std::move(kind), .scope = "scope", .claims = std::move(claims), .lane = lane});
}
Spec keyed(std::string key, std::optional<std::string> operation = std::nullopt) {
  return Spec({.kind = "k", .scope = "s", .deduplication_key = std::move(key), .operation_id = std::move(operation)});
}

// Drops holder and claim, for tests where just the kind of block and its order matter.
std::vector<std::string> codes(const std::vector<Block>& blocks) {
  std::vector<std::string> out;
  for (const auto& b : blocks) out.push_back(b.code);
  return out;
}

class Registering : public ::testing::Test {
 protected:
  void SetUp() override { at(T0); }
  void TearDown() override { clock::reset_source(); }
  void at(int64_t us) {
    // The lambda captures by value because the clock calls it long after at() has returned.
    clock::set_source([us] { return us; });
  }
  // Submits and starts a task, returning its id.
  std::string running(const Spec& s) {
    // start throws if the task is blocked, so callers need a free slot and no conflicting holder
    // at this point.
    const auto id = registry.submit(s).first.id;
    registry.start(id);
    return id;
  }
  // Registers a running task holding its claims whatever it conflicts with (as a mirrored
  // task is).
  std::string holding(const Spec& s) {
    Snapshot t{.id = new_token(), .spec = s};
    t.state = State::RUNNING;
    // put stores the snapshot but takes no claims. hold gets just the id, so it relies on the
    // stored spec and has to come second.
    registry.put(t);
    registry.hold(t.id);
    return t.id;
  }
  Registry registry;
};

}  // namespace

TEST_F(Registering, DeduplicatesLiveTasksByKeyAndOperationId) {
  const auto [first, fresh] = registry.submit(keyed("scan:/data"));
  EXPECT_TRUE(fresh);
  EXPECT_EQ(first.state, State::QUEUED);
  EXPECT_EQ(first.revision, 0);
  EXPECT_TRUE(is_token(first.id));

  const auto [again, fresh_again] = registry.submit(keyed("scan:/data"));
  EXPECT_FALSE(fresh_again);
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(registry.snapshots().size(), 1u);

  // Empty keys and absent operation ids never match.
  EXPECT_TRUE(registry.submit(keyed("")).second);
  EXPECT_TRUE(registry.submit(keyed("", "")).second);

  // Once terminal, the key is free again.
  registry.transition(first.id, State::CANCELLED, {.result = Result(State::CANCELLED)});
  const auto [renewed, fresh_renewed] = registry.submit(keyed("scan:/data"));
  EXPECT_TRUE(fresh_renewed);
  EXPECT_NE(renewed.id, first.id);

  // The operation id of a running task matches even with a different key.
  const std::string runner = running(keyed("backup:a", "op-1"));
  const auto [same, fresh_same] = registry.submit(keyed("backup:b", "op-1"));
  EXPECT_FALSE(fresh_same);
  EXPECT_EQ(same.id, runner);
  EXPECT_EQ(same.state, State::RUNNING);
  // Five tasks: the cancelled first one, the two with empty keys, the renewed one and the runner.
  // Merged submissions add nothing, and a terminal task stays listed although its key is free
  // again.
  EXPECT_EQ(registry.snapshots().size(), 5u);
}

TEST_F(Registering, ParallelLimitHoldsBackTheLongLaneOnly) {
  // With no set_limit call the long lane has two slots, so a and b fill it and c meets "capacity".
  const auto a = running(spec("a"));
  running(spec("b"));
  EXPECT_EQ(codes(registry.availability(spec("c"))), std::vector<std::string>{"capacity"});
  EXPECT_TRUE(registry.availability(spec("r", {}, Lane::READ)).empty());

  const auto queued = registry.submit(spec("c")).first.id;
  EXPECT_EQ(codes(registry.blockers(queued)), std::vector<std::string>{"capacity"});
  // start checks the blockers itself; a refusal leaves the task queued and able to start later, as
  // it does below.
  EXPECT_THROW(registry.start(queued), ValueError);
  EXPECT_EQ(registry.at(queued).state, State::QUEUED);

  registry.transition(a, State::FINISHING);
  EXPECT_FALSE(registry.availability(spec("c")).empty()) << "finishing still holds its claims";
  registry.transition(a, State::SUCCEEDED, {.result = Result()});
  EXPECT_TRUE(registry.availability(spec("c")).empty());
  EXPECT_EQ(registry.start(queued).state, State::RUNNING);

  // b and c are running, so a limit of three leaves one slot. Asking for availability reserves
  // nothing.
  registry.set_limit(3);
  EXPECT_TRUE(registry.availability(spec("d")).empty());
  // The read lane has a fixed capacity of two.
  running(spec("r1", {}, Lane::READ));
  running(spec("r2", {}, Lane::READ));
  EXPECT_EQ(codes(registry.availability(spec("r3", {}, Lane::READ))), std::vector<std::string>{"capacity"});
}

TEST_F(Registering, EveryBlockNamesItsHolderAndRequestedClaim) {
  // Two holders would fill the default limit and put "capacity" into each answer; four slots keep
  // the lists down to claims.
  registry.set_limit(4);
  const Claim whole(Resource::CATALOGUE, "profile", Mode::EXCLUSIVE);
  const Claim vol1 = storage_claim("vol-1");
  const Claim any = storage_claim(std::nullopt);
  const Claim source(Resource::SOURCE, "/srv/data", Mode::EXCLUSIVE);
  const auto h1 = holding(spec("h1", {vol1, Claim(Resource::SOURCE, "/srv/data/n1", Mode::EXCLUSIVE),
                                      Claim(Resource::SOURCE, "/srv/data/n2", Mode::EXCLUSIVE)}));
  const auto h2 = holding(spec("h2", {any}));
  // Ids are random tokens, so which holder sorts first changes from run to run. minmax returns
  // references here, which stay valid because h1 and h2 are named variables.
  const auto [low, high] = std::minmax(h1, h2);

  // An exclusive catalogue claim meets the shared one of every holder, in id order.
  EXPECT_EQ(registry.availability(spec("snapshot", {whole})),
            (std::vector<Block>{{"resource", low, whole}, {"resource", high, whole}}));

  // Identified volume: against h1's equal volume "resource", against h2's "*" ambiguous.
  std::vector<Block> expected{{"resource", h1, vol1}, {"ambiguous_storage", h2, vol1}};
  if (h2 < h1) std::swap(expected[0], expected[1]);
  EXPECT_EQ(registry.availability(spec("copy", {vol1})), expected);

  // A requested "*" is ambiguous against every storage holder.
  EXPECT_EQ(codes(registry.availability(spec("copy", {any}))),
            (std::vector<std::string>{"ambiguous_storage", "ambiguous_storage"}));

  // One requested claim meeting two claims of one holder gives one block; two requested
  // conflicting claims give two.
  const Claim other_source(Resource::SOURCE, "/srv", Mode::EXCLUSIVE);
  // /srv/data contains both n1 and n2 of h1, yet h1 is named once for this claim.
  EXPECT_EQ(registry.availability(spec("scan", {source})), (std::vector<Block>{{"resource", h1, source}}));
  EXPECT_EQ(registry.availability(spec("scan", {source, other_source})),
            (std::vector<Block>{{"resource", h1, source}, {"resource", h1, other_source}}));

  // Shutdown comes first, then capacity, then the claims.
  registry.set_limit(2);
  registry.close();
  EXPECT_EQ(codes(registry.availability(spec("scan", {source}))),
            (std::vector<std::string>{"shutdown", "capacity", "resource"}));
  // The inner catch checks the message and rethrows, so that EXPECT_THROW can still check the
  // type.
  EXPECT_THROW(
      {
        try {
          registry.submit(spec("late"));
        } catch (const RuntimeError& e) {
          EXPECT_STREQ(e.what(), "Task admission has stopped");
          throw;
        }
      },
      RuntimeError);
}

TEST_F(Registering, RetryBackoffIsTheOnlyBlockOfATaskWaitingForItsTime) {
  // A deferral: running → finishing → queued with a retry time, claims given back.
  const auto id = running(spec("deferred"));
  registry.transition(id, State::FINISHING);
  registry.transition(id, State::QUEUED, {.retry_at = iso_utc(T0 + 60 * SECOND)});
  // Going back to QUEUED is not terminal, so the transition leaves the claims held. Without this
  // call the deferred task's shared catalogue claim would stop the exclusive task below from
  // starting.
  registry.release(id);
  const auto holder = running(spec("exclusive", {Claim(Resource::CATALOGUE)}));
  // Closing has to follow the holder's submission, because a closed registry refuses new tasks.
  registry.close();
  EXPECT_EQ(registry.blockers(id), (std::vector<Block>{Block{"retry_backoff", std::nullopt, std::nullopt}}));
  // One second past the retry time. The blocks hidden until now appear: the shutdown, and the
  // added shared catalogue claim against the exclusive one.
  at(T0 + 61 * SECOND);
  EXPECT_EQ(codes(registry.blockers(id)), (std::vector<std::string>{"shutdown", "resource"}));
  EXPECT_TRUE(registry.blockers(holder).empty()) << "only queued tasks have blockers";
}

TEST_F(Registering, QueueScoreFavoursPeopleUntilAutomaticWorkHasWaitedFiveMinutes) {
  // One second on either side of the 300 second mark: at 299 the manual task leads, at 301 the
  // automatic one.
  for (const int64_t waited : {299, 301}) {
    // A registry per round, so that the tasks of the first round don't show up in the second
    // queue.
    Registry r;
    at(T0);
    const auto automatic =
        r.submit(Spec({.kind = "catalogue.snapshot", .scope = "Catalogue", .origin = Origin::STARTUP}));
    at(T0 + waited * SECOND);
    const auto manual = r.submit(spec("catalogue.scan"));
    const auto order = r.ordered_queue();
    ASSERT_EQ(order.size(), 2u);
    const auto& first = waited < 300 ? manual.first : automatic.first;
    EXPECT_EQ(order[0].id, first.id) << "waited " << waited;
  }

  // Priority adds to the score; equal score and created_at keep registration order; only
  // queued tasks are listed.
  at(T0);
  const auto a = registry.submit(spec("a")).first.id;
  const auto b = registry.submit(spec("b")).first.id;
  // Priority 11 is enough to lift a scheduled task over manual ones of the same age.
  const auto urgent = registry.submit(Spec({.kind = "u", .scope = "s", .origin = Origin::SCHEDULE, .priority = 11}));
  const auto gone = registry.submit(spec("gone")).first.id;
  registry.transition(gone, State::CANCELLED, {.result = Result(State::CANCELLED)});
  std::vector<std::string> ids;
  for (const auto& s : registry.ordered_queue(T0)) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{urgent.first.id, a, b}));
}

TEST_F(Registering, TransitionsReleaseClaimsOnlyWhenTerminal) {
  const auto id = running(spec("a", {Claim(Resource::CATALOGUE)}));
  EXPECT_TRUE(registry.held().contains(id));
  EXPECT_EQ(registry.at(id).started_at, iso_utc(T0));
  EXPECT_THROW(registry.transition(id, State::SUCCEEDED), IllegalTransition);
  EXPECT_EQ(registry.at(id).state, State::RUNNING);
  // The refused transition changed nothing: revision 1 comes from the start.
  EXPECT_EQ(registry.at(id).revision, 1);
  registry.transition(id, State::STOPPING);
  // The result may be set while finishing; the claims stay held until the state itself is
  // terminal.
  registry.transition(id, State::FINISHING, {.result = Result(State::CANCELLED)});
  EXPECT_TRUE(registry.held().contains(id));
  const Snapshot done = registry.transition(id, State::CANCELLED, {.result = Result(State::CANCELLED)});
  EXPECT_FALSE(registry.held().contains(id));
  EXPECT_EQ(registry.at(id), done);
  EXPECT_THROW(registry.at("missing"), KeyError);
}

TEST_F(Registering, ProgressMustRiseAndComeFromARunningTask) {
  const auto id = running(spec("a"));
  const auto first = registry.progress(Progress(id, 1, "Reading", 1, 10));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->revision, 2);
  EXPECT_EQ(first->progress, Progress(id, 1, "Reading", 1, 10));
  // A repeated sequence number is dropped even though its count has moved from 1 to 2.
  EXPECT_FALSE(registry.progress(Progress(id, 1, "Reading", 2, 10)));
  EXPECT_FALSE(registry.progress(Progress(id, 0)));
  // An unknown id is turned down quietly here, while at() throws for one.
  EXPECT_FALSE(registry.progress(Progress("unknown", 5)));
  registry.transition(id, State::STOPPING);
  EXPECT_TRUE(registry.progress(Progress(id, 2)));
  registry.transition(id, State::FINISHING);
  EXPECT_FALSE(registry.progress(Progress(id, 3)));
  // Start gives 1, the first report 2, stopping 3, the second report 4 and finishing 5. Refused
  // reports don't raise the revision.
  EXPECT_EQ(registry.at(id).revision, 5);
  EXPECT_EQ(registry.at(id).progress->sequence, 2);
}

TEST_F(Registering, PutMirrorsAndReplacesInRegistrationOrder) {
  Snapshot external{.id = new_token(), .spec = Spec({.kind = "backup.create", .scope = "Job", .external = true})};
  external.state = State::RUNNING;
  registry.put(external);
  registry.hold(external.id);
  const auto local = registry.submit(spec("a")).first.id;
  registry.set_limit(1);
  EXPECT_EQ(codes(registry.blockers(local)), std::vector<std::string>{"capacity"}) << "mirrored tasks count";
  external.revision = 3;
  // put stores the revision it is given and keeps the task's place, so the mirrored task stays
  // ahead of the local one.
  registry.put(external);
  const auto all = registry.snapshots();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], external);
  EXPECT_EQ(all[1].id, local);
  // The mirrored task is still RUNNING after this, yet its slot is free: capacity follows what is
  // held, not the state.
  registry.release(external.id);
  EXPECT_TRUE(registry.blockers(local).empty());
}
