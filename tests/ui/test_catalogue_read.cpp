// A page's catalogue read on the runtime's read lane: coalesced requests, stale answers
// dropped, failures reported, nothing sent once the runtime stops accepting work.

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "ui/task_ui_support.hpp"
#include "ui/tasks/catalogue_read.hpp"

using namespace corvane;
using namespace corvane::test;
using ui::tasks::CatalogueRead;

namespace {

using CatalogueReadTest = TaskUiTest;

// The gate holds read 1 while three more requests come in. They merge into a single read 2, and
// the answer of read 1 is stale by then, so two reads run but only the value 2 is delivered.
TEST_F(CatalogueReadTest, RequestsDuringAReadCostOneMoreReadAndOnlyTheNewestAnswerArrives) {
  TaskController& rt = ready_runtime();
  Gate& first_read = gate();
  // Atomic because the query runs on the runtime's read lane while the test reads the counter from
  // its own thread.
  std::atomic<int> reads = 0;
  CatalogueRead reader(&rt, [&]() -> std::any {
    const int n = ++reads;
    if (n == 1) first_read.pass();
    return n;
  });
  // rfind with start position 0 can only match at the beginning, so this is a prefix test; the
  // next line expects 32 more characters after the prefix.
  EXPECT_EQ(reader.key().rfind("catalogue-read:", 0), 0u);
  EXPECT_EQ(reader.key().size(), std::string("catalogue-read:").size() + 32);
  int answers = 0;
  // Counts this reader's answers at the runtime, ahead of the reader's own filtering. Two answers
  // here against one loaded value show that the stale one did arrive and was dropped by the
  // reader.
  QObject::connect(&rt, &TaskController::values_loaded, &reader,
                   [&](const std::string& key, const std::any&, const std::string&) { answers += key == reader.key(); });
  std::vector<int> loaded;
  QObject::connect(&reader, &CatalogueRead::loaded, &reader,
                   [&](const std::any& value) { loaded.push_back(std::any_cast<int>(value)); });

  reader.request();
  // Waits until read 1 is really standing at the gate. Without this the three requests might be
  // made before it runs, and the test would not cover requests during a read.
  ASSERT_TRUE(first_read.arrived(1));
  for (int i = 0; i < 3; ++i) reader.request();
  first_read.open();
  ASSERT_TRUE(wait_until([&] { return !loaded.empty() && !reader.in_flight(); }));
  EXPECT_EQ(answers, 2);
  EXPECT_EQ(reads.load(), 2);
  EXPECT_EQ(loaded, std::vector<int>{2});
}

// The first call of the query throws and the second returns a value, which shows that a failure is
// passed on as its plain text and does not leave the reader stuck.
TEST_F(CatalogueReadTest, ARaisingQueryReportsItsTextAndTheNextRequestReadsAgain) {
  TaskController& rt = ready_runtime();
  std::atomic<int> reads = 0;
  CatalogueRead reader(&rt, [&]() -> std::any {
    if (++reads == 1) throw RuntimeError("the catalogue went away");
    return std::string("values");
  });
  std::vector<QString> failures;
  std::vector<std::string> loaded;
  QObject::connect(&reader, &CatalogueRead::failed, &reader, [&](const QString& error) { failures.push_back(error); });
  QObject::connect(&reader, &CatalogueRead::loaded, &reader,
                   [&](const std::any& value) { loaded.push_back(std::any_cast<std::string>(value)); });

  reader.request();
  ASSERT_TRUE(wait_until([&] { return !failures.empty(); }));
  EXPECT_EQ(failures, std::vector<QString>{QStringLiteral("the catalogue went away")});
  EXPECT_TRUE(loaded.empty());
  reader.request();
  // Checked straight after the request, without waiting: a request made after the failure is sent
  // at once and not held back behind the failed read.
  EXPECT_TRUE(reader.in_flight());
  ASSERT_TRUE(wait_until([&] { return !loaded.empty(); }));
  EXPECT_EQ(loaded, std::vector<std::string>{"values"});
  EXPECT_EQ(failures.size(), 1u);
}

TEST_F(CatalogueReadTest, NothingIsSentWhileTheRuntimeShutsDown) {
  TaskController& rt = ready_runtime();
  std::atomic<int> reads = 0;
  CatalogueRead reader(&rt, [&]() -> std::any { return ++reads; });
  rt.shutdown();
  reader.request();
  EXPECT_FALSE(reader.in_flight());
  // Draining to CLOSED comes before the counter is read, so the zero is not merely a read that has
  // yet to start.
  EXPECT_EQ(rt.drain(WAIT_MS).state, task_controller::DrainState::CLOSED);
  EXPECT_EQ(reads.load(), 0);
}

}  // namespace
