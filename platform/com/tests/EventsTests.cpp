/*
 * Tests com::EventSource with a Recorder listener that appends "name:code" to a shared log and can
 * run a callback in the middle of a notification. The first test expects Fire to reach listeners
 * in the order they were advised, Advise(nullptr) to give cookie 0, and a cookie to unadvise only
 * once. The second expects a listener unadvised during Fire to still get that event, and a
 * listener whose last shared_ptr is dropped to stop counting and hearing events.
 */
#include "platform/com/Events.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct IStatus {
  virtual ~IStatus() = default;
  virtual void StatusMsg(int code) = 0;
};

struct Recorder : IStatus {
  Recorder(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  void StatusMsg(int code) override {
    log.push_back(name + ":" + std::to_string(code));
    // Runs after logging, so a test can change the source from inside a notification.
    if (onCall) onCall();
  }
  std::vector<std::string>& log;
  std::string name;
  std::function<void()> onCall;
};

TEST(EventSource, CallsListenersInOrderUntilDisconnected) {
  std::vector<std::string> log;
  com::EventSource<IStatus> source;
  auto a = std::make_shared<Recorder>(log, "a");
  auto b = std::make_shared<Recorder>(log, "b");
  auto cookieA = source.Advise(a);
  source.Advise(b);
  EXPECT_EQ(source.Advise(nullptr), 0u);

  source.Fire([](IStatus& s) { s.StatusMsg(1); });
  EXPECT_TRUE(source.Unadvise(cookieA));
  EXPECT_FALSE(source.Unadvise(cookieA));
  source.Fire([](IStatus& s) { s.StatusMsg(2); });
  EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1", "b:2"}));
}

TEST(EventSource, SkipsListenersThatAreGoneAndAllowsChangesWhileFiring) {
  std::vector<std::string> log;
  com::EventSource<IStatus> source;
  auto a = std::make_shared<Recorder>(log, "a");
  auto b = std::make_shared<Recorder>(log, "b");
  source.Advise(a);
  auto cookieB = source.Advise(b);
  // a disconnects b while the event runs: b still hears this event, not the next one.
  a->onCall = [&] { source.Unadvise(cookieB); };
  source.Fire([](IStatus& s) { s.StatusMsg(1); });
  // Drops a's only owner; with b already unadvised, the expectations below need the source to
  // neither keep a alive nor call it again.
  a.reset();
  EXPECT_EQ(source.Count(), 0u);
  source.Fire([](IStatus& s) { s.StatusMsg(2); });
  EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1"}));
}

}  // namespace
