/*
 * Owns at most one ExportRun and the thread running it: start validates and launches, cancel
 * forwards to the run, wait joins; the destructor cancels then joins, so the thread ends before
 * the run is destroyed.
 */
#include "export/export_session.h"

#include "export/export_run.h"

namespace vyx {

ExportSession::ExportSession(ExportListener& listener, PlaybackSessionOptions options)
    : listener_(listener), options_(std::move(options)) {}

ExportSession::~ExportSession() {
  cancel();
  wait();
}

bool ExportSession::start(const ExportRequest& request, std::string* error) {
  if (run_ && thread_.joinable()) {
    if (error) *error = "An export is running already.";
    return false;
  }
  if (const std::string why = checkExportRequest(request); !why.empty()) {
    if (error) *error = why;
    return false;
  }
  // Replacing run_ destroys a previous run whose thread was already joined.
  run_ = std::make_unique<ExportRun>(listener_, request, options_);
  thread_ = std::thread([run = run_.get()] { run->run(); });
  return true;
}

void ExportSession::cancel() {
  if (run_) run_->cancel();
}

void ExportSession::wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace vyx
