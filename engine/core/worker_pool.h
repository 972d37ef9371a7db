#pragma once
// Worker threads for work that must not stall the frame, and the background loader the boot
// sequence polls from the main thread.
#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace eng {

class WorkerPool {
 public:
  using TaskId = std::uint64_t;  // 0 is never a task

  // `threads` == 0: one fewer than the hardware threads, at least one.
  explicit WorkerPool(unsigned threads = 0);
  // Runs the tasks still queued, then joins the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `fn`; tasks start in the order added. An exception thrown by a task is logged and the
  // task counts as done.
  TaskId add_task(std::function<void()> fn);
  // Blocks until the task has finished (at once for a finished or unknown id). Called from one of
  // this pool's workers, a task that has not started yet is run right there instead of waiting, so
  // a task may wait on another without starving the pool.
  void wait(TaskId id);
  // True once the task has finished; false for an id this pool never gave out.
  bool is_done(TaskId id) const;
  // Blocks until every task added so far has finished. Not from one of this pool's own tasks (it
  // would wait for itself).
  void wait_all();

  unsigned thread_count() const { return static_cast<unsigned>(threads_.size()); }
  std::size_t pending_count() const;

  // The shared pool.
  static WorkerPool& global();

 private:
  struct Job {
    TaskId id;
    std::function<void()> fn;
  };
  void worker_main();
  void run(Job& job);
  bool on_my_worker() const;

  mutable std::mutex mutex_;
  std::condition_variable work_cv_;
  std::condition_variable done_cv_;
  std::deque<Job> queue_;
  std::set<TaskId> pending_;  // queued or running
  TaskId next_id_ = 1;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

enum class LoadStatus { Invalid, InProgress, Loaded, Failed };

// Handed to a load job: report progress, or the reason of a failure.
class LoadContext {
 public:
  // Fraction done, clamped to 0..1; callable from the job's thread at any time.
  void set_progress(float fraction);
  float progress() const { return progress_.load(); }
  // Marks the job failed with a reason, whatever it returns afterwards.
  void fail(std::string reason);

 private:
  friend class BackgroundLoader;
  std::atomic<float> progress_{0.0f};
  std::mutex mutex_;
  bool failed_ = false;
  std::string reason_;
};

// Loads by key on a worker pool. A job returns its result as std::any (commonly a
// std::shared_ptr<T>); an empty result, a thrown exception or LoadContext::fail marks the load
// failed. All members are callable from any thread; the boot sequence polls from the main thread.
class BackgroundLoader {
 public:
  using Job = std::function<std::any(LoadContext&)>;

  explicit BackgroundLoader(WorkerPool& pool = WorkerPool::global());
  // Waits for the loads still running, forgotten ones too (their jobs may use what the owner of this
  // loader owns).
  ~BackgroundLoader();

  // Starts loading `key`. A key that is loading or loaded is not started again (returns true); one
  // that failed is started afresh. False only for an empty job.
  bool request(const std::string& key, Job job);
  LoadStatus status(const std::string& key) const;
  // 0..1; 1 once loaded, 0 for an unknown key.
  float progress(const std::string& key) const;
  // Blocks until the load has finished; the result, or an empty std::any when it failed or the key
  // was never requested.
  std::any get(const std::string& key);
  template <class T>
  std::shared_ptr<T> get_as(const std::string& key) {
    std::any a = get(key);
    if (auto* p = std::any_cast<std::shared_ptr<T>>(&a)) return *p;
    return nullptr;
  }
  // The reason of a failed load ("" otherwise).
  std::string error(const std::string& key) const;
  // Drops the entry (a running load finishes, its result is discarded).
  void forget(const std::string& key);

  static BackgroundLoader& global();

 private:
  struct Entry {
    LoadContext ctx;
    std::atomic<LoadStatus> status{LoadStatus::InProgress};
    std::any result;  // written before status becomes Loaded
    std::string error;
    WorkerPool::TaskId task = 0;
  };
  std::shared_ptr<Entry> entry(const std::string& key) const;

  WorkerPool& pool_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Entry>> entries_;
  std::vector<WorkerPool::TaskId> tasks_;  // every load started, forgotten ones too
};

}  // namespace eng
