/*
 * Each factory call makes a new LiveSession that reports to the panel passed in.
 */
#include "app/session_factory.h"

#include "session/live_session.h"

namespace vyx {

SessionFactory defaultSessionFactory() {
  return [](PanelPort& panel) -> std::unique_ptr<LiveSessionControl> {
    return std::make_unique<LiveSession>(panel);
  };
}

}  // namespace vyx
