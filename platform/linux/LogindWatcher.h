#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>


struct _GMainContext;
struct _GMainLoop;

namespace tovarin {

// Follows logind's signals: PrepareForSleep, the session's Lock and Unlock signals, and
// its LockedHint and Active properties. Listens on a bus connection and a thread of its
// own that sleep until a signal arrives; each change is told on that thread. Without
// logind it tells nothing.
class LogindWatcher final {
 public:
  struct Changes {
    std::function<void(bool asleep)> sleep;       // PrepareForSleep
    std::function<void(bool locked)> lock;        // Lock, Unlock, LockedHint
    std::function<void(bool active)> session;     // Active
  };

  // Empty busAddress: the system bus. Returns once the signals are subscribed.
  LogindWatcher(std::string busAddress, Changes changes);
  ~LogindWatcher();
  LogindWatcher(const LogindWatcher&) = delete;
  LogindWatcher& operator=(const LogindWatcher&) = delete;

  // The session object whose signals are followed; empty when none was found.
  [[nodiscard]] const std::string& sessionPath() const { return sessionPath_; }

  struct Listener;

 private:
  const std::string busAddress_;
  std::unique_ptr<Listener> listener_;
  std::string sessionPath_;  // set before the constructor returns
  _GMainContext* context_ = nullptr;
  _GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace tovarin
