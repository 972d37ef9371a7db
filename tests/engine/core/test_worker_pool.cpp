/*
 * Drives the task pool and the keyed loader through their public calls, with latches holding a job
 * at a known point so that checks made meanwhile do not depend on timing. Pool tests pass the id
 * from add_task to wait and is_done; loader tests start a job with request and then ask for its
 * status, progress, result or error by key. Jobs capture test locals by reference, so a test must
 * wait for them before those locals go out of scope.
 */
#include "engine/core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using eng::BackgroundLoader;
using eng::LoadContext;
using eng::LoadStatus;
using eng::WorkerPool;

TEST(WorkerPool, TasksCompleteAndWaitBlocksUntilDone) {
  WorkerPool pool(3);
  EXPECT_EQ(pool.thread_count(), 3u);
  std::atomic<int> sum{0};
  std::vector<WorkerPool::TaskId> ids;
  // i is captured by value because the loop changes it, and sum is atomic because three workers
  // add to it. The total is 100 * 101 / 2 = 5050.
  for (int i = 1; i <= 100; ++i) ids.push_back(pool.add_task([&sum, i] { sum += i; }));
  for (auto id : ids) {
    pool.wait(id);
    EXPECT_TRUE(pool.is_done(id));
  }
  EXPECT_EQ(sum.load(), 5050);
  EXPECT_FALSE(pool.is_done(0));
  EXPECT_FALSE(pool.is_done(ids.back() + 1000));  // never given out
  pool.wait(ids.back() + 1000);                   // returns at once
}

TEST(WorkerPool, IsDoneIsFalseWhileRunning) {
  WorkerPool pool(1);
  std::latch release(1);
  auto id = pool.add_task([&] { release.wait(); });
  // Gives the worker time to pick the task up. The check below holds either way, since the task
  // cannot end before the latch opens.
  std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(pool.is_done(id));
  release.count_down();
  pool.wait(id);
  EXPECT_TRUE(pool.is_done(id));
}

TEST(WorkerPool, ThrowingTaskCountsAsDone) {
  WorkerPool pool(1);
  auto bad = pool.add_task([] { throw std::runtime_error("boom"); });
  auto good = pool.add_task([] {});
  pool.wait(bad);
  pool.wait(good);
  EXPECT_TRUE(pool.is_done(bad));
}

TEST(WorkerPool, TaskWaitingOnAnotherDoesNotDeadlockASingleWorker) {
  WorkerPool pool(1);
  std::atomic<bool> inner_ran{false};
  // Written after outer is queued, so the latch orders that write before outer's read. Without it
  // outer could still see 0 and wait on no task.
  WorkerPool::TaskId inner = 0;
  std::latch inner_added(1);
  auto outer = pool.add_task([&] {
    inner_added.wait();
    pool.wait(inner);  // queued behind us on the only worker: runs here instead
    EXPECT_TRUE(inner_ran.load());
  });
  inner = pool.add_task([&] { inner_ran = true; });
  inner_added.count_down();
  pool.wait(outer);
  EXPECT_TRUE(pool.is_done(inner));
}

TEST(WorkerPool, DestructorRunsQueuedTasksAndWaitAll) {
  std::atomic<int> n{0};
  {
    WorkerPool pool(2);
    for (int i = 0; i < 50; ++i) pool.add_task([&] { ++n; });
    pool.wait_all();
    EXPECT_EQ(n.load(), 50);
    // Nobody waits for this second batch: the pool's destructor has to finish it at the closing
    // brace. n is declared outside the block so that it outlives the pool.
    for (int i = 0; i < 50; ++i) pool.add_task([&] { ++n; });
  }
  EXPECT_EQ(n.load(), 100);
  EXPECT_GE(WorkerPool::global().thread_count(), 1u);
}

TEST(BackgroundLoader, StatusProgressAndResult) {
  WorkerPool pool(2);
  BackgroundLoader loader(pool);
  EXPECT_EQ(loader.status("main"), LoadStatus::Invalid);
  std::latch halfway(1), go_on(1);
  ASSERT_TRUE(loader.request("main", [&](LoadContext& ctx) -> std::any {
    ctx.set_progress(0.5f);
    halfway.count_down();
    go_on.wait();
    ctx.set_progress(7.0f);  // clamped
    return std::make_shared<std::string>("scene");
  }));
  halfway.wait();
  EXPECT_EQ(loader.status("main"), LoadStatus::InProgress);
  EXPECT_FLOAT_EQ(loader.progress("main"), 0.5f);
  int second_runs = 0;
  EXPECT_TRUE(loader.request("main", [&](LoadContext&) -> std::any { return ++second_runs; }));  // not restarted
  go_on.count_down();
  // The job may still be running here, so this call has to block until the result is in.
  auto scene = loader.get_as<std::string>("main");
  ASSERT_TRUE(scene);
  EXPECT_EQ(*scene, "scene");
  EXPECT_EQ(loader.status("main"), LoadStatus::Loaded);
  EXPECT_FLOAT_EQ(loader.progress("main"), 1.0f);
  EXPECT_EQ(second_runs, 0);
  EXPECT_EQ(loader.get_as<int>("main"), nullptr);  // other type
  loader.forget("main");
  EXPECT_EQ(loader.status("main"), LoadStatus::Invalid);
  EXPECT_FALSE(loader.get("main").has_value());
  EXPECT_FALSE(loader.request("x", nullptr));
}

TEST(BackgroundLoader, FailuresAreReportedAndRetryable) {
  WorkerPool pool(2);
  BackgroundLoader loader(pool);
  // Three ways to fail: an empty result, an exception, and a call to fail(), which wins even
  // though a value is returned.
  loader.request("empty", [](LoadContext&) -> std::any { return {}; });
  loader.request("throws", [](LoadContext&) -> std::any { throw std::runtime_error("disk gone"); });
  loader.request("said", [](LoadContext& c) -> std::any {
    c.fail("missing mesh");
    return 1;
  });
  for (const char* k : {"empty", "throws", "said"}) {
    EXPECT_FALSE(loader.get(k).has_value()) << k;
    EXPECT_EQ(loader.status(k), LoadStatus::Failed) << k;
  }
  EXPECT_EQ(loader.error("throws"), "disk gone");
  EXPECT_EQ(loader.error("said"), "missing mesh");
  ASSERT_TRUE(loader.request("said", [](LoadContext&) -> std::any { return 2; }));  // failed: starts afresh
  EXPECT_EQ(std::any_cast<int>(loader.get("said")), 2);
  EXPECT_EQ(loader.error("said"), "");
}

}  // namespace
