// Work whose result nobody reads at once: files written on worker threads, and the folders whose
// files are scratch (made and deleted within one process, so a crash loses nothing that matters).
//
// A file written in the background is known by its path until its writer has finished; whoever
// reads, replaces or deletes such a file waits for it first (WaitForFile), and a failure of the
// writer is raised there, once, as the very error the writer raised. Every file is written by
// one job after the other in the order they were handed over, and WaitForAll joins them all
// before a piece of work reports that it succeeded. Only scratch files go to the background;
// with a single worker (one core) every job runs at once on the caller's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace jobs {

// The cores this process may run on: those the calling thread may be scheduled on (its
// affinity), no more than its control group's processor quota gives it; at least 1.
int UsableCores();
// The bytes that the picture work of this process (the readers of a deck's pictures side by
// side, the encoders) may hold at once: an eighth of the memory it may use (its control
// group's limit, else the machine's memory available), within 64 MB and 256 MB.
int64_t MemoryBudget();

// A limit of bytes that pieces of work take room in while they hold memory, waiting while
// others hold it: the memory budget (MemoryBudget) is one, and a part of the program may keep
// one of its own for what it alone holds.
class Allowance {
 public:
  explicit Allowance(int64_t size) : size_(size) {}
  Allowance(const Allowance&) = delete;
  Allowance& operator=(const Allowance&) = delete;
  int64_t Size() const { return size_; }
  // The bytes taken now.
  int64_t Taken() const;

 private:
  friend class MemoryRoom;
  const int64_t size_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  int64_t taken_ = 0;
};
// The memory budget's allowance.
Allowance& Budget();

// Room in an allowance (the memory budget unless told) for one piece of work, given back when
// it goes, however the work ends.
class MemoryRoom {
 public:
  explicit MemoryRoom(Allowance& from = Budget()) : from_(from) {}
  MemoryRoom(const MemoryRoom&) = delete;
  MemoryRoom& operator=(const MemoryRoom&) = delete;
  ~MemoryRoom() { Give(); }

  // Takes room for `bytes` (any amount while no room is taken), waiting while others hold the
  // allowance and asking `stopped` about every 20 ms as it waits; false when it said stop first.
  bool Take(int64_t bytes, const std::function<bool()>& stopped);
  // Gives back what it holds (nothing twice).
  void Give();

 private:
  Allowance& from_;
  int64_t bytes_ = 0;
};
// The bytes of the budget taken now.
int64_t MemoryTaken();

// The number of workers: the cores this process may use, at least 1 and at most 4 (1: no
// thread at all).
int Workers();
// Sets the number of workers (tests); finished, queued and failed work is joined first.
void SetWorkers(int count);

// Files in `folder` (a path ending in "/") are scratch from now on; Forget stops that.
void AddScratchFolder(const std::string& folder);
void ForgetScratchFolder(const std::string& folder);
// True when the path lies in a scratch folder.
bool IsScratch(const std::string& path);

// Runs `work` on a worker and returns at once; with a single worker it runs now, on the caller's
// thread. The work reports its own result and failure (a std::packaged_task).
void Run(std::function<void()> work);
// Runs `write`, which makes the file `path`: on a worker for a scratch file when there is more
// than one worker, else at once (after any writer of the same path still busy). `holds` is the
// memory the writer holds until it has run (the picture it encodes): it is room taken in the
// memory budget before the writer is queued, so the caller waits while the budget is held (by
// the writers queued before, by readers), and given back once it has run.
void WriteFile(const std::string& path, std::function<void()> write, int64_t holds = 0);
// True while a job that writes `path` is queued or running.
bool BeingWritten(const std::string& path);
// Waits until no job writes `path`; raises the error of a failed writer of it.
void WaitForFile(const std::string& path);
// Waits like WaitForFile but raises nothing: a failure stays for WaitForAll (for a file about to
// be deleted).
void WaitQuietly(const std::string& path);
// Waits for every job; raises the first failure that no WaitForFile has raised yet.
void WaitForAll();
// Waits for every job, queued or running, and forgets every failure: after it no background
// work is left, and the files are as they would have been without workers.
void Discard();

}  // namespace jobs
