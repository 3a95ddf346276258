/*
 * Checks the layout of a log record, the reading of level words, and what a sink receives once
 * records are filtered by level and stamped with the thread's name. The sink test changes shared
 * logging state, so it resets the level and thread name and removes its sink before asserting.
 */
#include <gtest/gtest.h>

#include <regex>

#include "util/log.hpp"
#include "util/thread_name.hpp"

using namespace corvane;

TEST(LogRecords, LineLayout) {
  const std::string line = log::format_record(1712000000123, log::Level::Info, "task-history", "corvane.db", "hello");
  // The 123 after the comma is the millisecond part of 1712000000123; date and time are matched
  // only by shape.
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,123 INFO     \[task-history\] corvane\.db: hello)")))
      << line;
  const std::string warn = log::format_record(0, log::Level::Critical, "t", "qt", "m", "trace");
  EXPECT_NE(warn.find(" CRITICAL [t] qt: m\ntrace"), std::string::npos);
}

TEST(LogLevels, EnvironmentWords) {
  const std::pair<const char*, log::Level> cases[] = {
      {" debug ", log::Level::Debug}, {"WARN", log::Level::Warning}, {"fatal", log::Level::Critical},
      {"NOTSET", log::Level::NotSet}, {"chatty", log::Level::Info},  {"", log::Level::Info},
  };
  for (auto [text, level] : cases) EXPECT_EQ(log::parse_level(text), level) << text;
}

TEST(LogSinks, LevelFiltersAndThreadNames) {
  std::vector<std::string> got;
  const int id = log::add_sink([&](const std::string& r) { got.push_back(r); });
  log::set_level(log::Level::Warning);
  threads::set_current_name("scan");
  log::Logger l("corvane.test");
  l.info("dropped");
  l.warning("kept");
  log::set_level(log::Level::Info);
  threads::forget_current();
  log::remove_sink(id);
  // Stops here if nothing arrived, since got[0] is read next.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("WARNING  [scan] corvane.test: kept"), std::string::npos);
}
