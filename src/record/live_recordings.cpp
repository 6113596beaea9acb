/*
 * Keeps one ChannelRecorder per channel in a fixed array indexed by the zero-based channel number,
 * and while a recorder exists it is attached to the bound FrameTaps as that channel's sink.
 * start() checks the taps, the channel, the folder and the file name before it builds a recorder,
 * and attaches the recorder only after its file has started. stop() detaches the sink before it
 * finishes and frees the recorder. rebind() and the destructor both go through stopAll(), so every
 * recorder is detached and finished before the taps change or this object goes away.
 */
#include "record/live_recordings.h"

#include "record/recording_files.h"

namespace vyx {
namespace {
bool validChannel(int ch) {
  return ch >= 0 && ch < kMaxChannels;
}
}  // namespace

LiveRecordings::LiveRecordings(FrameTaps* taps) : taps_(taps) {}

LiveRecordings::~LiveRecordings() {
  stopAll();
}

std::vector<RecordingResult> LiveRecordings::rebind(FrameTaps* taps) {
  // Binding the same taps again, null included, keeps every recording running. Otherwise every
  // recording is stopped while taps_ still points at the old taps, so each sink is cleared on the
  // taps it was set on.
  if (taps == taps_) return {};
  auto results = stopAll();
  taps_ = taps;
  return results;
}

bool LiveRecordings::start(int channel, const std::string& folder, const std::string& dvrAddress,
                           std::int64_t dvrSeconds, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!taps_) return fail("Not connected: there is nothing to record.");
  // Channels are zero-based here; the messages add one, so channel 0 is reported as "Channel 1".
  if (!validChannel(channel)) return fail("Channel " + std::to_string(channel + 1) + " does not exist.");
  if (recording(channel)) return fail("Channel " + std::to_string(channel + 1) + " is being recorded already.");
  const RecordingFiles::FolderCheck check = RecordingFiles::checkFolder(folder);
  if (!check.ok) return fail(check.message);
  const auto name = RecordingFiles::fileName(dvrAddress, channel, dvrSeconds);
  // fileName gives an empty optional when the DVR time cannot form a name.
  if (!name) return fail("The DVR's time cannot name a file.");
  // The file starts at the channel's next sender report (at most a second
  // away): its frames are timed by the DVR's clock from the first one.
  ChannelRecorder::Options options{channel, folder + "/" + *name, {Mp4Writer::Layout::Fragmented}};
  options.needsReport = true;
  auto recorder = std::make_unique<ChannelRecorder>(std::move(options));
  std::string why;
  // The recorder is attached only after its file has started, so the taps never feed a recorder
  // that failed. On failure the unique_ptr frees it and the slot stays empty.
  if (!recorder->start(&why)) return fail(why);
  taps_->setSink(channel, recorder.get());
  recorders_[static_cast<std::size_t>(channel)] = std::move(recorder);
  return true;
}

RecordingResult LiveRecordings::stop(int channel) {
  if (!recording(channel)) return {};
  auto& slot = recorders_[static_cast<std::size_t>(channel)];
  // Clearing the sink first stops the receive thread from handing frames to a recorder that is
  // about to be finished and freed.
  if (taps_) taps_->setSink(channel, nullptr);
  RecordingResult r = slot->stop();
  slot.reset();
  return r;
}

std::vector<RecordingResult> LiveRecordings::stopAll() {
  std::vector<RecordingResult> out;
  // stop() resets each slot, so channels() is empty afterwards.
  for (int ch = 0; ch < kMaxChannels; ++ch)
    if (recording(ch)) out.push_back(stop(ch));
  return out;
}

bool LiveRecordings::recording(int channel) const {
  return validChannel(channel) && recorders_[static_cast<std::size_t>(channel)] != nullptr;
}

bool LiveRecordings::failed(int channel) const {
  return recording(channel) && recorders_[static_cast<std::size_t>(channel)]->failed();
}

std::vector<int> LiveRecordings::channels() const {
  std::vector<int> out;
  for (int ch = 0; ch < kMaxChannels; ++ch)
    if (recording(ch)) out.push_back(ch);
  return out;
}

std::int64_t LiveRecordings::latestUs(int channel) const {
  // Gives 0 for a channel that is not recording, the same as framesWritten below.
  return recording(channel) ? recorders_[static_cast<std::size_t>(channel)]->latestUs() : 0;
}

std::uint64_t LiveRecordings::framesWritten(int channel) const {
  return recording(channel) ? recorders_[static_cast<std::size_t>(channel)]->framesWritten() : 0;
}

}  // namespace vyx
