// The playback part of vyx-client-shot: drives a playback window the way a
// person does (Connect, the newest recorded day on the calendar, Go at a
// time) so the screenshot shows it playing.
#pragma once
#include <QString>
#include <functional>

namespace vyx {
class SearchWindow;
}

namespace vyx::shot {

// Starts the steps on the window's panel; each waits, on the event loop, for
// the one before it. `playAt` is the time typed before Go ("HH:MM:SS").
void playNewestRecordedDay(SearchWindow* window, const QString& playAt);
// Calls `then` once, when every pane of the window shows a picture.
void whenPlaying(SearchWindow* window, std::function<void()> then);
// Zooms the pane of `channel` as the wheel does, three notches about its
// "CH-n" label in the top-left corner, so the inset shows.
void zoomPane(SearchWindow* window, int channel);

}  // namespace vyx::shot
