// The benchmarks' hook (bench/run-gui.sh, bench/run-overload.sh,
// bench/soak.sh), off unless the environment asks for it, so it never gets
// in a user's way:
//   VYX_BENCH_CONNECT=PORT   fill the live window's port field with PORT,
//                            fill the screen and press Connect at start
//   VYX_BENCH_REPORT=FILE    write what the panes painted to FILE:
//     "connect <ms since start>" when Connect was pressed,
//     "all-shown <ms since Connect>" once every pane of the DVR's channels
//       (VYX_BENCH_CHANNELS, 16) holds a picture and painted it,
//     "paints <ms since Connect> <painted of pane 1> ... <pane 16>" every
//       second (VideoCIView's paint counters) of the windows counted (16
//       more per further window),
//     "given <ms since Connect> <pictures given to pane 1> ... <pane 16>"
//       right after it (pictures that reached each pane),
//     "lat <ms since Connect> <pane> <us>" for every new picture a pane
//       holds: from the receipt of its frame to the main thread's look (every
//       10 ms) at the pane (panes numbered 0..15, 16..31 in a second window),
//     "click <layout> <ms>" for every layout click (VYX_BENCH_CLICKS): from
//       the moment it was due to every pane of the new layout painted,
//     "heap <ms since Connect> <in use> <held>" every 10 s: the C library's
//       heap in bytes (HeapUse, common/heap_memory.h).
//   VYX_BENCH_CHANNELS=N     panes per window that must show a picture (16)
//   VYX_BENCH_WINDOWS=2      a second live window beside the first, also
//                            connected to PORT
//   VYX_BENCH_CLICKS=S       every S seconds click layout 4 in the first
//                            window, and layout 16 a second later
//   VYX_BENCH_COMMANDS=FILE  lines appended to FILE drive the window, as a
//     user would (read every 100 ms; the soak's script writes them):
//       layout N      the layout button N (1, 4, 9, 10, 16) of the window
//       snapshot CH   File > Save Snapshot of channel CH (0-based)
//       replay CH     instant replay of live channel CH: a playback window
//                     opens and plays; from then on it is the window driven
//                     (its panes are the only ones counted)
//       close-live    closes the live window
//       play | ff | rew | step+ | step-   the playback window's buttons
//       quit          closes every window
//     each command read is echoed to the report as "did <command> <0|1>"
//     (1: the window could do it), and a replay that plays says "replaying".
// Main thread only.
#pragma once

namespace vyx {

class MainMenu;
class MainWindow;

// Reads the variables and, when set, arms the hook on `window` (which must
// outlive the event loop unless a close-live command closes it), opening the
// second window through `menu`. Returns whether anything was armed.
bool startBenchReportFromEnvironment(MainMenu& menu, MainWindow* window);

}  // namespace vyx
