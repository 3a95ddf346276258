/*
 * Checks that a one-worker pool runs its jobs in the order they were submitted; a last job sets a
 * promise that the test waits on.
 */
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "util/job_pool.hpp"

using namespace corvane;

TEST(JobPool, OneWorkerRunsJobsInSubmissionOrder) {
  std::vector<int> order;
  {
    JobPool pool(1, "test-pool");
    std::promise<void> last;
    for (int i = 0; i < 50; ++i) pool.submit([&order, i] { order.push_back(i); });
    pool.submit([&] { last.set_value(); });
    last.get_future().wait();
  }
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}
