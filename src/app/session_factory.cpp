#include "app/session_factory.h"

#include "app/offline_session.h"

namespace vyx {

// The live session of the session library replaces OfflineSession here once
// it is linked into the client.
SessionFactory defaultSessionFactory() {
  return [](PanelPort& panel) -> std::unique_ptr<LiveSessionControl> {
    return std::make_unique<OfflineSession>(panel);
  };
}

}  // namespace vyx
