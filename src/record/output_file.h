// The file under an MP4 being written: created without ever replacing a
// file, written through our own libavformat I/O context (so every write
// error keeps its errno), with disk space allocated ahead of the writes.
//
// Space ahead: reserve(n) makes sure n more bytes can be written past the
// current end before they are handed to the muxer. Blocks are allocated
// beyond the end of the file (fallocate, keeping its size) in 4 MiB steps,
// and the process's file size limit (RLIMIT_FSIZE) is honoured. When the
// disk or the limit cannot take n more bytes, reserve() says so while the
// space already allocated is still there, so the caller can stop and write
// the end of the file (the MP4 index) into it: a full disk leaves a
// playable file instead of one cut off before its index. On file systems
// without fallocate the limit is still honoured, but a full disk shows only
// as a failed write.
//
// One owner thread; not thread-safe.
#pragma once
#include <cstdint>
#include <string>

struct AVIOContext;

namespace vyx {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates `path`; when a file of that name exists, "<name>-2.mp4",
  // "<name>-3.mp4" and so on. False with a message naming the problem.
  bool create(const std::string& path, std::string* error);
  const std::string& path() const { return path_; }
  AVIOContext* io() { return io_; }

  bool reserve(std::uint64_t bytes);
  // Hands buffered bytes to the file and, when any reached it since the last
  // call, waits until they are on the disk (fdatasync).
  void sync();
  // Flushes, gives back the space allocated beyond the end, syncs and
  // closes. False (with the reason) when a write failed at any time.
  bool close(std::string* error);
  // Renames the closed file to "<name>-<suffix>.mp4" (or "-<suffix>-2" ...
  // when taken). False when it cannot be renamed; path() is the file's name
  // either way.
  bool addSuffix(const std::string& suffix, std::string* error);

  std::uint64_t size() const { return end_; }
  // errno of the first failed write or seek, 0 while none failed.
  int writeErrno() const { return errno_; }
  // Why the last reserve() failed: ENOSPC, EFBIG or another errno.
  int reserveErrno() const { return reserveErrno_; }
  // A write error in words: "the disk is full", ...
  static std::string describe(int err);

 private:
  static int writeCallback(void* opaque, std::uint8_t* buf, int size);
  static std::int64_t seekCallback(void* opaque, std::int64_t offset, int whence);
  void releaseIo();

  std::string path_;
  int fd_ = -1;
  AVIOContext* io_ = nullptr;
  std::uint64_t pos_ = 0;          // where the next write goes
  std::uint64_t end_ = 0;          // file size so far
  std::uint64_t synced_ = 0;       // end_ at the last sync
  std::uint64_t reservedEnd_ = 0;  // blocks allocated up to here
  std::uint64_t sizeLimit_ = 0;    // RLIMIT_FSIZE, 0 = none
  bool canAllocate_ = true;
  int errno_ = 0;
  int reserveErrno_ = 0;
};

}  // namespace vyx
