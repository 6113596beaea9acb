// The GUI benchmark's hook (bench/run-gui.sh), off unless the environment
// asks for it, so it never gets in a user's way:
//   VYX_BENCH_CONNECT=PORT   fill the live window's port field with PORT,
//                            fill the screen and press Connect at start
//   VYX_BENCH_REPORT=FILE    write what the panes painted to FILE:
//     "connect <ms since start>" when Connect was pressed,
//     "all-shown <ms since Connect>" once every pane of the DVR's channels
//       (VYX_BENCH_CHANNELS, 16) holds a picture and painted it,
//     "paints <ms since Connect> <painted of pane 1> ... <pane 16>" every
//       second (VideoCIView's paint counters).
// Main thread only.
#pragma once

namespace vyx {

class MainWindow;

// Reads the variables and, when set, arms the hook on `window` (which must
// outlive the event loop). Returns whether anything was armed.
bool startBenchReportFromEnvironment(MainWindow* window);

}  // namespace vyx
