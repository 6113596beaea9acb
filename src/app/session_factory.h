// How a viewer panel gets its live session. Every Main_Dialog calls the
// factory once, at the end of its construction, with itself as the PanelPort
// the session reports to; the panel owns the result for its whole life.
#pragma once
#include <functional>
#include <memory>

#include "session/panel_port.h"
#include "session/session_control.h"

namespace vyx {

using SessionFactory = std::function<std::unique_ptr<LiveSessionControl>(PanelPort& panel)>;

// The factory the client application starts its live windows with.
SessionFactory defaultSessionFactory();

}  // namespace vyx
