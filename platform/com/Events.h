// Events as sink interfaces: a source keeps a list of listeners and calls each one
// synchronously, in the order they were connected. The source does not keep a listener alive
// (the listener usually owns the source, as a window owns its engine): a listener that is gone
// is skipped and forgotten.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace com {

template <class Sink>
class EventSource {
 public:
  using Cookie = uint32_t;

  // Connects a listener; the cookie disconnects it. An empty pointer is not connected (cookie 0).
  Cookie Advise(const std::shared_ptr<Sink>& sink) {
    if (!sink) return 0;
    std::lock_guard lock(mutex_);
    Cookie cookie = ++lastCookie_;
    sinks_.push_back({cookie, sink});
    return cookie;
  }

  // Returns false when the cookie is not connected.
  bool Unadvise(Cookie cookie) {
    std::lock_guard lock(mutex_);
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (it->cookie == cookie) {
        sinks_.erase(it);
        return true;
      }
    }
    return false;
  }

  // Calls `call(Sink&)` on every live listener. A listener may connect or disconnect listeners
  // while it is called; the change applies from the next event on. An exception thrown by a
  // listener goes to the caller of Fire.
  template <class Call>
  void Fire(Call&& call) {
    for (const auto& sink : Snapshot()) call(*sink);
  }

  // The number of live listeners.
  size_t Count() {
    return Snapshot().size();
  }

 private:
  struct Connection {
    Cookie cookie;
    std::weak_ptr<Sink> sink;
  };

  std::vector<std::shared_ptr<Sink>> Snapshot() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Sink>> live;
    live.reserve(sinks_.size());
    std::erase_if(sinks_, [&](const Connection& c) {
      auto sink = c.sink.lock();
      if (!sink) return true;
      live.push_back(std::move(sink));
      return false;
    });
    return live;
  }

  std::mutex mutex_;
  Cookie lastCookie_ = 0;
  std::vector<Connection> sinks_;
};

}  // namespace com
