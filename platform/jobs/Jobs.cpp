#include "platform/jobs/Jobs.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/runtime/Vb.h"

namespace jobs {
namespace {

constexpr int kMostWorkers = 4;

int DefaultWorkers() { return std::clamp(UsableCores(), 1, kMostWorkers); }

// The folders of this process's control group and of those above it, deepest first (the
// unified hierarchy); empty when it is in none.
std::vector<std::string> ControlGroups() {
  std::ifstream groups("/proc/self/cgroup");
  std::vector<std::string> folders;
  for (std::string line; std::getline(groups, line);) {
    if (line.rfind("0::", 0) != 0) continue;
    for (std::string path = line.substr(3);; path = path.substr(0, path.rfind('/'))) {
      folders.push_back("/sys/fs/cgroup" + (path == "/" ? std::string() : path));
      if (path.empty() || path == "/" || path.rfind('/') == std::string::npos) break;
    }
  }
  return folders;
}

// The first words of a file, or empty.
std::vector<std::string> Words(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> words;
  for (std::string word; words.size() < 2 && in >> word;) words.push_back(word);
  return words;
}

// The least of the processor quotas of the control groups, in cores; 0 for none.
double ProcessorQuota() {
  double least = 0;
  auto take = [&](double quota, double period) {
    if (quota > 0 && period > 0 && (least == 0 || quota / period < least)) least = quota / period;
  };
  for (const std::string& folder : ControlGroups()) {
    const std::vector<std::string> max = Words(folder + "/cpu.max");  // "max 100000", "200000 100000"
    if (max.size() == 2 && max[0] != "max") take(std::atof(max[0].c_str()), std::atof(max[1].c_str()));
  }
  const std::vector<std::string> quota = Words("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");  // the older hierarchy
  const std::vector<std::string> period = Words("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
  if (quota.size() == 1 && period.size() == 1) take(std::atof(quota[0].c_str()), std::atof(period[0].c_str()));
  return least;
}

// The memory this process may use in bytes: the least of its control groups' limits and the
// memory the machine has available.
int64_t UsableMemory() {
  int64_t least = std::numeric_limits<int64_t>::max();
  auto take = [&](const std::string& path) {
    const std::vector<std::string> limit = Words(path);
    if (limit.size() == 1 && limit[0] != "max") {
      const double v = std::atof(limit[0].c_str());
      if (v > 0 && v < static_cast<double>(least)) least = static_cast<int64_t>(v);
    }
  };
  for (const std::string& folder : ControlGroups()) take(folder + "/memory.max");
  take("/sys/fs/cgroup/memory/memory.limit_in_bytes");
  std::ifstream info("/proc/meminfo");
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    const int64_t available = std::atoll(line.substr(13).c_str()) * 1024;
    if (available > 0) least = std::min(least, available);
  }
  return least;
}

constexpr int64_t kLeastBudget = int64_t{64} << 20, kMostBudget = int64_t{256} << 20;

int64_t BudgetSize() { return std::clamp(UsableMemory() / 8, kLeastBudget, kMostBudget); }

// A failure kept for the path whose writer raised it; `order` tells which came first.
struct Failure {
  vb::ErrObject error;
  uint64_t order = 0;
};

// A file job (a path) or a piece of work of Run (no path).
struct Job {
  std::string path;
  std::function<void()> write;
  std::shared_ptr<MemoryRoom> room;  // what it holds until it has run
};

// On a worker of the pool: a job that queues another never waits for room, which only the jobs
// queued may give back.
thread_local bool onWorker = false;

class Pool {
 public:
  ~Pool() { Stop(); }

  int Workers() {
    std::lock_guard lock(mutex_);
    return workers_;
  }

  void SetWorkers(int count) {
    Stop();
    std::lock_guard lock(mutex_);
    failures_.clear();
    workers_ = std::clamp(count, 1, kMostWorkers);
  }

  void AddScratch(const std::string& folder) {
    std::lock_guard lock(mutex_);
    if (!folder.empty()) scratch_.insert(folder);
  }
  void ForgetScratch(const std::string& folder) {
    std::lock_guard lock(mutex_);
    scratch_.erase(folder);
  }
  bool IsScratch(const std::string& path) {
    std::lock_guard lock(mutex_);
    return IsScratchLocked(path);
  }

  void Run(std::function<void()> work) {
    std::unique_lock lock(mutex_);
    if (workers_ <= 1) {
      lock.unlock();
      work();
      return;
    }
    StartThreads();
    ++tasks_;
    queue_.push_back(Job{"", std::move(work)});
    wake_.notify_one();
  }

  void Write(const std::string& path, std::function<void()> write, int64_t holds) {
    std::unique_lock lock(mutex_);
    if (workers_ > 1 && IsScratchLocked(path)) {
      std::shared_ptr<MemoryRoom> room;
      if (holds > 0 && !onWorker) {
        // Taken without the lock: the jobs that give room back need it.
        lock.unlock();
        room = std::make_shared<MemoryRoom>();
        room->Take(holds, {});
        lock.lock();
      }
      StartThreads();
      ++busy_[path];
      queue_.push_back(Job{path, std::move(write), std::move(room)});
      wake_.notify_one();
      return;
    }
    lock.unlock();
    WaitFor(path);
    write();
  }

  bool BeingWritten(const std::string& path) {
    std::lock_guard lock(mutex_);
    return busy_.count(path) != 0;
  }

  void WaitFor(const std::string& path, bool raise = true) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return busy_.find(path) == busy_.end(); });
    if (!raise) return;
    auto failed = failures_.find(path);
    if (failed != failures_.end()) RaiseAndForget(failed);
  }

  void WaitForAll() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return Idle(); });
    if (failures_.empty()) return;
    RaiseAndForget(std::min_element(failures_.begin(), failures_.end(), [](const auto& a, const auto& b) {
      return a.second.order < b.second.order;
    }));
  }

  void Discard() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return Idle(); });
    failures_.clear();
  }

 private:
  // With the lock held: a failure is raised once.
  [[noreturn]] void RaiseAndForget(std::map<std::string, Failure>::iterator failed) {
    vb::ErrObject error = std::move(failed->second.error);
    failures_.erase(failed);
    throw error;
  }

  bool IsScratchLocked(const std::string& path) const {
    for (const std::string& folder : scratch_) {
      if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
          path.find("/../", folder.size() - 1) == std::string::npos)
        return true;
    }
    return false;
  }

  // With the lock held.
  bool Idle() const { return busy_.empty() && tasks_ == 0; }

  // With the lock held.
  void Finished(const std::string& path) {
    auto it = busy_.find(path);
    if (it != busy_.end() && --it->second == 0) busy_.erase(it);
    done_.notify_all();
  }

  void StartThreads() {
    while (static_cast<int>(threads_.size()) < workers_) {
      threads_.emplace_back([this] { Work(); });
    }
  }

  void Work() {
    onWorker = true;
    std::unique_lock lock(mutex_);
    for (;;) {
      // Jobs for one path run in the order they came: a job waits while an earlier one of its
      // path is running.
      auto next = queue_.end();
      wake_.wait(lock, [&] {
        next = std::find_if(queue_.begin(), queue_.end(), [&](const Job& job) {
          return job.path.empty() || running_.count(job.path) == 0;
        });
        return stopping_ || next != queue_.end();
      });
      if (next == queue_.end()) return;  // stopping, nothing left to take
      Job job = std::move(*next);
      queue_.erase(next);
      if (job.path.empty()) {
        lock.unlock();
        try {
          job.write();  // reports through its own future
        } catch (...) {
        }
        lock.lock();
        --tasks_;
        done_.notify_all();
        continue;
      }
      running_.insert(job.path);
      lock.unlock();
      std::optional<vb::ErrObject> failure;
      try {
        job.write();
      } catch (const vb::ErrObject& error) {
        failure = error;
      } catch (const std::bad_alloc&) {
        failure = vb::ErrObject(vb::kOutOfMemory, "Out of memory writing \"" + job.path + "\".");
      } catch (const std::exception& error) {
        failure = vb::ErrObject(vb::kPathFileAccessError, "\"" + job.path + "\" can't be written: " + error.what());
      } catch (...) {
        // Anything else thrown on a worker would end the process: it is this file's failure too.
        failure = vb::ErrObject(vb::kPathFileAccessError, "\"" + job.path + "\" can't be written.");
      }
      job.room.reset();
      lock.lock();
      running_.erase(job.path);
      // The first failure of a path is the one reported.
      if (failure && failures_.find(job.path) == failures_.end())
        failures_.emplace(job.path, Failure{std::move(*failure), ++order_});
      Finished(job.path);
      wake_.notify_all();
    }
  }

  // Joins the threads after the work they hold; queued jobs still run first.
  void Stop() {
    std::vector<std::thread> threads;
    {
      std::unique_lock lock(mutex_);
      done_.wait(lock, [&] { return Idle(); });
      stopping_ = true;
      threads.swap(threads_);
    }
    wake_.notify_all();
    for (std::thread& thread : threads) thread.join();
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  int workers_ = DefaultWorkers();
  bool stopping_ = false;
  uint64_t order_ = 0;
  int tasks_ = 0;  // Run's work queued or running
  std::vector<std::thread> threads_;
  std::deque<Job> queue_;
  std::map<std::string, int> busy_;   // queued or running jobs per path
  std::set<std::string> running_;
  std::map<std::string, Failure> failures_;
  std::set<std::string> scratch_;
};

Pool& Shared() {
  static Pool pool;
  return pool;
}

}  // namespace

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
  if (const double quota = ProcessorQuota(); quota > 0) cores = std::min(cores, static_cast<int>(std::ceil(quota)));
  return std::max(cores, 1);
}

Allowance& Budget() {
  static Allowance* budget = new Allowance(BudgetSize());  // taken by working threads to the program's end
  return *budget;
}

int64_t MemoryBudget() { return Budget().Size(); }

int64_t Allowance::Taken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return taken_;
}

bool MemoryRoom::Take(int64_t bytes, const std::function<bool()>& stopped) {
  Give();
  std::unique_lock<std::mutex> lock(from_.mutex_);
  while (from_.taken_ > 0 && from_.taken_ + bytes > from_.size_) {
    from_.freed_.wait_for(lock, std::chrono::milliseconds(20));
    // Asked without the lock: it may let the user interface process its events.
    lock.unlock();
    const bool stop = stopped && stopped();
    lock.lock();
    if (stop) return false;
  }
  from_.taken_ += bytes;
  bytes_ = bytes;
  return true;
}

void MemoryRoom::Give() {
  if (bytes_ == 0) return;
  std::lock_guard<std::mutex> lock(from_.mutex_);
  from_.taken_ -= bytes_;
  bytes_ = 0;
  from_.freed_.notify_all();
}

int64_t MemoryTaken() { return Budget().Taken(); }

int Workers() { return Shared().Workers(); }
void SetWorkers(int count) { Shared().SetWorkers(count); }
void AddScratchFolder(const std::string& folder) { Shared().AddScratch(folder); }
void ForgetScratchFolder(const std::string& folder) { Shared().ForgetScratch(folder); }
bool IsScratch(const std::string& path) { return Shared().IsScratch(path); }
void Run(std::function<void()> work) { Shared().Run(std::move(work)); }
void WriteFile(const std::string& path, std::function<void()> write, int64_t holds) {
  Shared().Write(path, std::move(write), holds);
}
bool BeingWritten(const std::string& path) { return Shared().BeingWritten(path); }
void WaitForFile(const std::string& path) { Shared().WaitFor(path); }
void WaitQuietly(const std::string& path) { Shared().WaitFor(path, false); }
void WaitForAll() { Shared().WaitForAll(); }
void Discard() { Shared().Discard(); }

}  // namespace jobs
