// One logging facade for every subsystem. Lines are free-form diagnostics;
// the sink defaults to the system log (and standard error when VYX_LOG=stderr).
// Tests install their own sink to look at what was logged. Never log a password.
#pragma once
#include <atomic>
#include <functional>
#include <string_view>

namespace vyx::log {

enum class Component { Session, Media, Playback, App, Sites, Sim, Probe };

const char* componentName(Component c);

using Sink = std::function<void(Component, std::string_view line)>;

// Replaces the sink (nullptr restores the default). Thread-safe.
void setSink(Sink sink);

// printf-style; thread-safe; long lines are cut at 1,024 bytes.
void write(Component c, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Lets through the first `burst` events, then one in every `every`.
// For per-packet warnings on hot paths. Thread-safe.
class RateLimit {
 public:
  RateLimit(unsigned burst = 10, unsigned every = 1000) : burst_(burst), every_(every) {}
  bool allow();

 private:
  unsigned burst_, every_;
  std::atomic<unsigned long> count_{0};
};

}  // namespace vyx::log

#define VYX_LOG(comp, ...) ::vyx::log::write(::vyx::log::Component::comp, __VA_ARGS__)
