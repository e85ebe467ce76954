#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/jobs/Jobs.h"
#include "platform/runtime/Vb.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder of its own per test, with the pool at the given size; put back afterwards.
class Background : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = (fs::path(std::getenv("TMPDIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name()).string() + "/";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    jobs::AddScratchFolder(folder_);
    jobs::SetWorkers(4);
  }
  void TearDown() override {
    jobs::Discard();
    jobs::ForgetScratchFolder(folder_);
    jobs::SetWorkers(std::thread::hardware_concurrency());
    fs::remove_all(folder_);
  }
  std::string Path(const std::string& name) const { return folder_ + name; }
  static void Put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string Get(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string folder_;
};

// A gate the jobs wait at until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  void Wait() {
    std::unique_lock lock(mutex);
    opened.wait(lock, [&] { return open; });
  }
  void Open() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
};

TEST_F(Background, ScratchFilesAreWrittenOnWorkersAndReadersWaitForThem) {
  Gate gate;
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> onCaller{false};
  const std::string path = Path("a.jpg");
  jobs::WriteFile(path, [&] {
    gate.Wait();
    onCaller = std::this_thread::get_id() == caller;
    Put(path, "first");
  });
  // A second writer of the same path runs after the first: the last one handed over wins.
  jobs::WriteFile(path, [&] { Put(path, Get(path) + "+second"); });
  EXPECT_FALSE(fs::exists(path));  // nothing written while the first job waits
  gate.Open();
  jobs::WaitForFile(path);
  EXPECT_EQ(Get(path), "first+second");
  EXPECT_FALSE(onCaller);
  EXPECT_NO_THROW(jobs::WaitForAll());
}

TEST_F(Background, OthersAndOneWorkerRunAtOnceOnTheCaller) {
  struct Case {
    const char* what;
    int workers;
    bool scratch;
  };
  const Case cases[] = {{"one worker", 1, true}, {"a file outside the scratch folders", 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    jobs::SetWorkers(c.workers);
    const std::string path = c.scratch ? Path("b.jpg") : folder_ + "../outside-" + std::to_string(c.workers);
    EXPECT_EQ(jobs::IsScratch(path), c.scratch);
    std::thread::id ranOn;
    jobs::WriteFile(path, [&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // A failure is raised by the call itself, as it would be without workers.
    try {
      jobs::WriteFile(path, [] { vb::Raise(vb::kDiskFull, "The disk is full."); });
      ADD_FAILURE() << "no error";
    } catch (const vb::ErrObject& error) {
      EXPECT_EQ(error.Number, vb::kDiskFull);
    }
    EXPECT_NO_THROW(jobs::WaitForAll());
  }
}

TEST_F(Background, AFailedWriterIsReportedOnceAndTheOtherFilesAreWritten) {
  const std::string bad = Path("bad.jpg"), good1 = Path("good1.jpg"), good2 = Path("good2.jpg");
  jobs::WriteFile(good1, [&] { Put(good1, "1"); });
  jobs::WriteFile(bad, [] { vb::Raise(vb::kDiskFull, "The file \"bad.jpg\" can't be written: No space left on device."); });
  jobs::WriteFile(good2, [&] { Put(good2, "2"); });
  try {
    jobs::WaitForFile(bad);
    ADD_FAILURE() << "the failure was not raised";
  } catch (const vb::ErrObject& error) {
    EXPECT_EQ(error.Number, vb::kDiskFull);
    EXPECT_EQ(error.Description, "The file \"bad.jpg\" can't be written: No space left on device.");
  }
  EXPECT_NO_THROW(jobs::WaitForFile(bad));  // raised once
  EXPECT_NO_THROW(jobs::WaitForAll());
  EXPECT_EQ(Get(good1), "1");
  EXPECT_EQ(Get(good2), "2");

  // Failures nobody waited for by path are raised when everything is joined, the first first.
  Gate gate;
  jobs::WriteFile(Path("x"), [&] {
    gate.Wait();
    vb::Raise(vb::kOutOfMemory, "first");
  });
  jobs::WriteFile(Path("y"), [] { vb::Raise(vb::kDiskFull, "second"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let "y" fail before "x"
  gate.Open();
  for (const char* expected : {"second", "first"}) {
    try {
      jobs::WaitForAll();
      ADD_FAILURE() << "no failure raised";
    } catch (const vb::ErrObject& error) {
      EXPECT_EQ(error.Description, expected);
    }
  }
  EXPECT_NO_THROW(jobs::WaitForAll());

  // A writer that throws something else fails its file, and the process goes on.
  const std::string odd = Path("odd.jpg");
  jobs::WriteFile(odd, [] { throw 42; });
  try {
    jobs::WaitForFile(odd);
    ADD_FAILURE() << "the failure was not raised";
  } catch (const vb::ErrObject& error) {
    EXPECT_EQ(error.Number, vb::kPathFileAccessError);
    EXPECT_EQ(error.Description, "\"" + odd + "\" can't be written.");
  }
}

TEST_F(Background, DiscardLeavesNothingRunningAndForgetsFailures) {
  Gate gate;
  std::atomic<int> finished{0};
  for (int i = 0; i < 12; ++i) {
    const std::string path = Path("f" + std::to_string(i));
    jobs::WriteFile(path, [&, path] {
      gate.Wait();
      Put(path, "x");
      ++finished;
    });
  }
  jobs::WriteFile(Path("bad"), [] { vb::Raise(vb::kDiskFull, "full"); });
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.Open();
  });
  jobs::Discard();  // returns only once every job has run, as it would have without workers
  EXPECT_EQ(finished, 12);
  opener.join();
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 12);
  EXPECT_NO_THROW(jobs::WaitForFile(Path("bad")));
  EXPECT_NO_THROW(jobs::WaitForAll());
}

// The cores the process may use follow the threads' affinity, not the machine's cores: a
// thread kept to one core is given one, and so are the workers sized while it runs.
TEST(Budget, TheCoresUsableFollowTheAffinity) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_GE(jobs::UsableCores(), 1);
  EXPECT_LE(jobs::UsableCores(), CPU_COUNT(&all));
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &all)) {
        CPU_SET(c, &one);
        break;
      }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(jobs::UsableCores(), 1);
  }).join();
}

// Room in the memory budget: while one holds all of it another waits (and gives up when told
// to stop); it is given back when its holder goes, also by an exception, and then taken at once.
TEST(Budget, RoomIsSharedAndGivenBackHoweverItsHolderEnds) {
  const int64_t budget = jobs::MemoryBudget();
  EXPECT_GE(budget, int64_t{64} << 20);
  EXPECT_LE(budget, int64_t{256} << 20);
  ASSERT_EQ(jobs::MemoryTaken(), 0);
  try {
    jobs::MemoryRoom all;
    ASSERT_TRUE(all.Take(budget, {}));
    EXPECT_EQ(jobs::MemoryTaken(), budget);
    std::thread([] {
      jobs::MemoryRoom more;
      EXPECT_FALSE(more.Take(1, [] { return true; })) << "no room while another holds it all";
    }).join();
    EXPECT_EQ(jobs::MemoryTaken(), budget);
    throw std::runtime_error("the work failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(jobs::MemoryTaken(), 0);
  jobs::MemoryRoom next;
  EXPECT_TRUE(next.Take(budget, [] { return true; }));
  EXPECT_EQ(jobs::MemoryTaken(), budget);
}

// A picture handed to a writer holds its room in the memory budget until it is written, also
// when its writer fails; then the room is given back.
TEST_F(Background, AWritersPictureHoldsItsRoomUntilItIsWritten) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failing" : "written");
    ASSERT_EQ(jobs::MemoryTaken(), 0);
    Gate gate;
    const std::string path = Path(fails ? "failed.jpg" : "written.jpg");
    jobs::WriteFile(path, [&, fails] {
      gate.Wait();
      if (fails) throw std::runtime_error("the disk is full");
      Put(path, "picture");
    }, 1 << 20);
    EXPECT_EQ(jobs::MemoryTaken(), 1 << 20);
    gate.Open();
    jobs::WaitQuietly(path);
    EXPECT_EQ(jobs::MemoryTaken(), 0);
    jobs::Discard();
  }
}

}  // namespace
