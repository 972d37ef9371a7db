#include "engine/core/worker_pool.h"

#include <algorithm>
#include <exception>

#include "engine/core/log.h"

namespace eng {

namespace {
thread_local const WorkerPool* t_worker_of = nullptr;
}

WorkerPool::WorkerPool(unsigned threads) {
  if (threads == 0) {
    unsigned hw = std::thread::hardware_concurrency();
    threads = hw > 1 ? hw - 1 : 1;
  }
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { worker_main(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  for (auto& t : threads_) t.join();
}

WorkerPool::TaskId WorkerPool::add_task(std::function<void()> fn) {
  TaskId id;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    pending_.insert(id);
    queue_.push_back({id, std::move(fn)});
  }
  work_cv_.notify_one();
  return id;
}

void WorkerPool::run(Job& job) {
  try {
    if (job.fn) job.fn();
  } catch (const std::exception& e) {
    ENG_ERROR("worker task {} failed: {}", job.id, e.what());
  } catch (...) {
    ENG_ERROR("worker task {} failed", job.id);
  }
  job.fn = nullptr;  // release what the task captured before it counts as done
  {
    std::lock_guard lock(mutex_);
    pending_.erase(job.id);
  }
  done_cv_.notify_all();
}

void WorkerPool::worker_main() {
  t_worker_of = this;
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      work_cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to run
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    run(job);
  }
}

bool WorkerPool::on_my_worker() const { return t_worker_of == this; }

void WorkerPool::wait(TaskId id) {
  std::unique_lock lock(mutex_);
  if (on_my_worker()) {
    auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Job& j) { return j.id == id; });
    if (it != queue_.end()) {
      Job job = std::move(*it);
      queue_.erase(it);
      lock.unlock();
      run(job);
      return;
    }
  }
  done_cv_.wait(lock, [&] { return pending_.count(id) == 0; });
}

bool WorkerPool::is_done(TaskId id) const {
  std::lock_guard lock(mutex_);
  return id != 0 && id < next_id_ && pending_.count(id) == 0;
}

void WorkerPool::wait_all() {
  std::unique_lock lock(mutex_);
  const TaskId last = next_id_;
  done_cv_.wait(lock, [&] { return pending_.empty() || *pending_.begin() >= last; });
}

std::size_t WorkerPool::pending_count() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

WorkerPool& WorkerPool::global() {
  static WorkerPool pool;
  return pool;
}

// --- loader -----------------------------------------------------------------------------------

void LoadContext::set_progress(float fraction) {
  if (!(fraction >= 0.0f)) fraction = 0.0f;  // also catches NaN
  progress_.store(std::min(fraction, 1.0f));
}

void LoadContext::fail(std::string reason) {
  std::lock_guard lock(mutex_);
  failed_ = true;
  reason_ = std::move(reason);
}

BackgroundLoader::BackgroundLoader(WorkerPool& pool) : pool_(pool) {}

BackgroundLoader::~BackgroundLoader() {
  std::vector<WorkerPool::TaskId> tasks;
  {
    std::lock_guard lock(mutex_);
    tasks = tasks_;
  }
  for (auto t : tasks) pool_.wait(t);
}

bool BackgroundLoader::request(const std::string& key, Job job) {
  if (!job) return false;
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second->status.load() != LoadStatus::Failed) return true;
  auto e = std::make_shared<Entry>();
  entries_[key] = e;
  e->task = pool_.add_task([e, key, job = std::move(job)] {
    std::any result;
    std::string error;
    try {
      result = job(e->ctx);
    } catch (const std::exception& ex) {
      error = ex.what();
      if (error.empty()) error = "exception";
    } catch (...) {
      error = "exception";
    }
    {
      std::lock_guard cl(e->ctx.mutex_);
      if (e->ctx.failed_) error = e->ctx.reason_.empty() ? "failed" : e->ctx.reason_;
    }
    if (error.empty() && !result.has_value()) error = "no result";
    if (!error.empty()) {
      e->error = error;
      e->status.store(LoadStatus::Failed);
      ENG_WARN("background load of {} failed: {}", key, error);
    } else {
      e->result = std::move(result);
      e->ctx.set_progress(1.0f);
      e->status.store(LoadStatus::Loaded);
    }
  });
  std::erase_if(tasks_, [&](WorkerPool::TaskId t) { return pool_.is_done(t); });
  tasks_.push_back(e->task);
  return true;
}

std::shared_ptr<BackgroundLoader::Entry> BackgroundLoader::entry(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : it->second;
}

LoadStatus BackgroundLoader::status(const std::string& key) const {
  auto e = entry(key);
  return e ? e->status.load() : LoadStatus::Invalid;
}

float BackgroundLoader::progress(const std::string& key) const {
  auto e = entry(key);
  if (!e) return 0.0f;
  return e->status.load() == LoadStatus::Loaded ? 1.0f : e->ctx.progress();
}

std::any BackgroundLoader::get(const std::string& key) {
  auto e = entry(key);
  if (!e) return {};
  pool_.wait(e->task);
  return e->status.load() == LoadStatus::Loaded ? e->result : std::any{};
}

std::string BackgroundLoader::error(const std::string& key) const {
  auto e = entry(key);
  return (e && e->status.load() == LoadStatus::Failed) ? e->error : std::string();
}

void BackgroundLoader::forget(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

BackgroundLoader& BackgroundLoader::global() {
  static BackgroundLoader loader;
  return loader;
}

}  // namespace eng
