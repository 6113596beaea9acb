// One session thread: the one thread type of a session and its media (driver,
// receive loop, send loop, request queue, decoders, render, decode-and-draw),
// with one start, stop and wait protocol.
//   start(body)  stops a running thread first (cancel, wait), then runs `body`
//                on a new named thread with its own cancel token installed as
//                the thread's current token (currentThreadCancelled()).
//                False when no thread could be made (resources exhausted);
//                the object then counts as finished.
//   stop()       cancels, waits until the body has returned, clears the thread.
//   cancel()     only asks; the body sees it at its next check (every blocking
//                wait of the session code looks at least every 100 ms) and
//                the wake hook runs so that event waits return at once.
//   waitForFinish()  blocks until the body has returned; woken by the body's
//                end itself, no polling.
// Every method may be called from any thread. Called from the thread's own
// body, stop() only cancels and waitForFinish() returns at once (a thread
// cannot wait for itself); a later stop() or start() from another thread joins
// it. The body must not throw, nor call start() of its own SessionThread.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/cancel.h"

namespace vyx {

class SessionThread {
 public:
  // `name` is the thread's name as debuggers and sanitizers show it (15
  // characters at most are kept), e.g. "session", "recv", "keepalive".
  explicit SessionThread(std::string name);
  ~SessionThread();
  SessionThread(const SessionThread&) = delete;
  SessionThread& operator=(const SessionThread&) = delete;

  bool start(std::function<void()> body);
  void stop();
  void cancel();
  void waitForFinish();

  // A thread has been started and not yet stopped (it may have finished).
  bool isRunning() const;
  // The last started thread's body has returned (true when none was started).
  bool isFinished() const;
  bool isCancelled() const;
  const std::string& name() const { return name_; }

  // Called by cancel() after the token is set; wakes the body's event waits
  // (e.g. SessionState::wakeWaiters). Set before start().
  void setWakeHook(std::function<void()> hook);

  // The nice value the next started thread runs at (Linux threads each have
  // their own): 0, the default, is the process's own priority; a positive
  // value puts the thread below the window and the session's network threads
  // (the decoders). Set before start(); a value the system refuses is logged
  // and the thread runs at the process's priority.
  void setNice(int nice) { nice_.store(nice); }

 private:
  struct Run {
    CancelToken token;
    std::atomic<std::thread::id> id{};  // set by the thread itself first thing
    std::mutex mutex;
    std::condition_variable finished_cv;
    bool finished = false;  // guarded by mutex
    std::thread thread;     // joined by whoever holds SessionThread::join_mutex_
  };

  std::shared_ptr<Run> current() const;
  static bool isSelf(const Run& run);
  void cancelRun(Run& run);
  void finishRun(Run& run);  // with control_mutex_ held

  const std::string name_;
  mutable std::mutex mutex_;  // guards current_ and wake_
  std::shared_ptr<Run> current_;
  std::function<void()> wake_;
  std::mutex control_mutex_;  // serialises start() and stop(): one joiner at a time
  std::atomic<int> nice_{0};
};

}  // namespace vyx
