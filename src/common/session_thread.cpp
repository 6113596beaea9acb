/*
 * Runs each body on a new std::thread described by a shared Run record (token, thread id, finished
 * flag, condition variable). current_ holds the latest Run under mutex_, and control_mutex_ lets
 * one caller at a time cancel, wait for and join it. Copies of the shared_ptr keep a Run alive for
 * its joiner after current_ is cleared.
 */
#include "common/session_thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <exception>
#include <new>

#include "common/log.h"

namespace vyx {

SessionThread::SessionThread(std::string name) : name_(std::move(name)) {}

SessionThread::~SessionThread() {
  auto run = current();
  if (run && isSelf(*run)) {
    // Destroyed from its own body: it cannot be joined; let it end on its own.
    run->token.cancel();
    run->thread.detach();
    return;
  }
  stop();
}

std::shared_ptr<SessionThread::Run> SessionThread::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

// The new thread stores its own id, so until then the id is the default and matches no thread.
bool SessionThread::isSelf(const Run& run) {
  return run.id.load() == std::this_thread::get_id();
}

void SessionThread::setWakeHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(hook);
}

bool SessionThread::start(std::function<void()> body) {
  std::lock_guard control(control_mutex_);
  // Under control_mutex_, the previous run is cancelled, waited for and joined before a new Run
  // replaces it.
  if (auto old = current()) {
    finishRun(*old);
    std::lock_guard lock(mutex_);
    current_.reset();
  }
  std::shared_ptr<Run> run;
  try {
    run = std::make_shared<Run>();
  } catch (const std::bad_alloc&) {
    VYX_LOG(Session, "%s: thread not started: no memory", name_.c_str());
    return false;
  }
  {
    // Known before the body runs, so the body may already stop its own thread.
    std::lock_guard lock(mutex_);
    current_ = run;
  }
  try {
    // The name is cut to the 15 characters pthread_setname_np accepts, and nice is read now, so a
    // later setNice() affects only the next start.
    run->thread = std::thread([run, name = name_.substr(0, 15), nice = nice_.load(), body = std::move(body)] {
      run->id.store(std::this_thread::get_id());
      pthread_setname_np(pthread_self(), name.c_str());
      // Linux keeps a nice value per thread: this one alone moves.
      if (nice != 0 && setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) != 0)
        VYX_LOG(Session, "%s: nice %d refused", name.c_str(), nice);
      setCurrentCancelToken(&run->token);
      body();
      setCurrentCancelToken(nullptr);
      std::lock_guard lock(run->mutex);
      run->finished = true;
      run->finished_cv.notify_all();
    });
    return true;
  } catch (const std::exception& e) {  // std::system_error, or std::bad_alloc copying the body
    VYX_LOG(Session, "%s: thread not started: %s", name_.c_str(), e.what());
    // No thread exists, so the Run is marked finished by hand; a later stop() then passes the wait
    // at once and finds nothing to join.
    std::lock_guard lock(run->mutex);
    run->finished = true;
  }
  return false;
}

void SessionThread::cancelRun(Run& run) {
  run.token.cancel();
  // The hook is copied out and called without mutex_ held.
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    wake = wake_;
  }
  if (wake) wake();
}

void SessionThread::cancel() {
  if (auto run = current()) cancelRun(*run);
}

void SessionThread::finishRun(Run& run) {
  cancelRun(run);
  {
    std::unique_lock lock(run.mutex);
    run.finished_cv.wait(lock, [&] { return run.finished; });
  }
  if (run.thread.joinable()) run.thread.join();
}

void SessionThread::stop() {
  auto run = current();
  if (!run) return;
  if (isSelf(*run)) {
    cancelRun(*run);
    return;
  }
  std::lock_guard control(control_mutex_);
  // Re-read under control_mutex_, since another stop() may have cleared the run meanwhile.
  run = current();
  if (!run) return;
  finishRun(*run);
  std::lock_guard lock(mutex_);
  if (current_ == run) current_.reset();
}

void SessionThread::waitForFinish() {
  auto run = current();
  if (!run || isSelf(*run)) return;
  std::unique_lock lock(run->mutex);
  run->finished_cv.wait(lock, [&] { return run->finished; });
}

bool SessionThread::isRunning() const {
  // A start() that could not make a thread also leaves current_ set, so this is true then too.
  return current() != nullptr;
}

bool SessionThread::isFinished() const {
  auto run = current();
  if (!run) return true;
  std::lock_guard lock(run->mutex);
  return run->finished;
}

bool SessionThread::isCancelled() const {
  auto run = current();
  return run && run->token.isCancelled();
}

}  // namespace vyx
