/*
 * Creates a recording file under a name that never replaces an existing one, and serves it to
 * libavformat as an AVIO context. Its write and seek callbacks keep their own position pos_ and
 * file end end_, and write with pwrite. reserve() keeps disk blocks allocated ahead of end_ with
 * fallocate, so a full disk or the RLIMIT_FSIZE limit shows up before a write would fail. close()
 * flushes, gives back blocks past end_, syncs and closes the file. The first write error is kept
 * in errno_ and reported by close().
 */
#include "record/output_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "record/recording_files.h"

namespace vyx {
namespace {
constexpr int kIoBufferSize = 64 * 1024;
// Reserving 4 MiB past the need means fallocate runs about once per 4 MiB written, not once per
// frame.
constexpr std::uint64_t kAllocateStep = 4 * 1024 * 1024;
constexpr int kMaxNameTries = 1000;

// rename() that never replaces a file: false with EEXIST when `to` exists.
bool moveNoReplace(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE makes the check for a taken name and the rename one step.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only EINVAL or ENOSYS mean the flag is unsupported; any other errno, EEXIST included, is left
  // for the caller.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: a hard link fails on a taken name.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}
}  // namespace

std::string OutputFile::describe(int err) {
  if (err == ENOSPC) return "the disk is full";
  if (err == EFBIG) return "the file has reached the largest size allowed";
  if (err == EDQUOT) return "the disk quota is used up";
  return std::strerror(err);
}

OutputFile::~OutputFile() {
  releaseIo();
  if (fd_ >= 0) ::close(fd_);
}

bool OutputFile::create(const std::string& path, std::string* error) {
  std::string candidate = path;
  // The given path is tried first, then suffixes "2" to "1001". Any error other than EEXIST ends
  // the loop.
  for (int n = 2; n <= kMaxNameTries + 1; ++n) {
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ >= 0 || errno != EEXIST) break;
    candidate = RecordingFiles::withSuffix(path, std::to_string(n));
  }
  if (fd_ < 0) {
    // errno still comes from the failed open, because the loop broke right after it.
    if (error) *error = "Cannot create \"" + candidate + "\": " + describe(errno) + ".";
    return false;
  }
  path_ = candidate;
  rlimit lim{};
  // A sizeLimit_ of 0 means no limit; otherwise reserve() can report EFBIG before a write would
  // hit the limit.
  if (::getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) sizeLimit_ = lim.rlim_cur;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  // The context is write-only with no read callback. It gets this as opaque, so the object must
  // stay where it is while io_ exists.
  io_ = buffer ? avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, &OutputFile::writeCallback,
                                    &OutputFile::seekCallback)
               : nullptr;
  if (!io_) {
    av_free(buffer);
    if (error) *error = "Out of memory.";
    return false;
  }
  return true;
}

int OutputFile::writeCallback(void* opaque, std::uint8_t* buf, int size) {
  auto* self = static_cast<OutputFile*>(opaque);
  for (int done = 0; done < size;) {
    const ssize_t n = ::pwrite(self->fd_, buf + done, static_cast<std::size_t>(size - done),
                               static_cast<off_t>(self->pos_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A pwrite that writes nothing is taken as a full disk.
      const int err = n < 0 ? errno : ENOSPC;
      if (self->errno_ == 0) self->errno_ = err;
      // The negative code is what libav receives; errno_ keeps only the first error.
      return AVERROR(err);
    }
    done += static_cast<int>(n);
    self->pos_ += static_cast<std::uint64_t>(n);
    // end_ is the furthest byte written. pos_ falls behind it after a seek back.
    if (self->pos_ > self->end_) self->end_ = self->pos_;
  }
  return size;
}

std::int64_t OutputFile::seekCallback(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<OutputFile*>(opaque);
  switch (whence & ~AVSEEK_FORCE) {
    // The size is answered from end_ without a system call.
    case AVSEEK_SIZE: return static_cast<std::int64_t>(self->end_);
    case SEEK_SET: break;
    case SEEK_CUR: offset += static_cast<std::int64_t>(self->pos_); break;
    case SEEK_END: offset += static_cast<std::int64_t>(self->end_); break;
    default: return AVERROR(EINVAL);
  }
  // Seeking past the end is allowed; only negative offsets are refused.
  if (offset < 0) return AVERROR(EINVAL);
  self->pos_ = static_cast<std::uint64_t>(offset);
  return offset;
}

bool OutputFile::reserve(std::uint64_t bytes) {
  const std::uint64_t need = end_ + bytes;
  if (sizeLimit_ != 0 && need > sizeLimit_) {
    reserveErrno_ = EFBIG;
    return false;
  }
  // Already covered, or the file system cannot preallocate: nothing is reserved, and the answer is
  // still true.
  if (need <= reservedEnd_ || !canAllocate_) return true;
  // Example: end_ at 10 MiB and bytes of 200 KiB give need = 10.2 MiB and want = 14.2 MiB, capped
  // at the size limit. If want fails, need is tried.
  std::uint64_t want = need + kAllocateStep;
  if (sizeLimit_ != 0 && want > sizeLimit_) want = sizeLimit_;
  for (std::uint64_t upTo : {want, need}) {
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(end_), static_cast<off_t>(upTo - end_)) == 0) {
      reservedEnd_ = upTo;
      return true;
    }
    // Unsupported: later calls skip fallocate and always succeed.
    if (errno == EOPNOTSUPP || errno == ENOSYS) {
      canAllocate_ = false;
      return true;
    }
  }
  // This is the errno of the last attempt, the one for need.
  reserveErrno_ = errno;
  return false;
}

void OutputFile::sync() {
  if (!io_) return;
  avio_flush(io_);
  // fdatasync runs only when the file grew and no write has failed.
  if (end_ > synced_ && errno_ == 0) {
    ::fdatasync(fd_);
    synced_ = end_;
  }
}

void OutputFile::releaseIo() {
  if (!io_) return;
  // The buffer is freed through io_, which points to the buffer the context is using now.
  av_freep(&io_->buffer);
  avio_context_free(&io_);
}

bool OutputFile::close(std::string* error) {
  if (fd_ < 0) return errno_ == 0;
  if (io_) avio_flush(io_);
  releaseIo();
  if (reservedEnd_ > end_) {
    // Blocks allocated past the end go back: a truncation to the same size
    // frees them on ext4 and XFS, punching a hole does on tmpfs.
    ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(end_),
                static_cast<off_t>(reservedEnd_ - end_));
    // A truncation error is recorded only when no earlier error exists, as are the errors from
    // fsync and close below.
    if (::ftruncate(fd_, static_cast<off_t>(end_)) != 0 && errno_ == 0) errno_ = errno;
  }
  if (::fsync(fd_) != 0 && errno_ == 0) errno_ = errno;
  if (::close(fd_) != 0 && errno_ == 0) errno_ = errno;
  fd_ = -1;
  if (errno_ != 0 && error) *error = "Writing \"" + path_ + "\" failed: " + describe(errno_) + ".";
  return errno_ == 0;
}

bool OutputFile::addSuffix(const std::string& suffix, std::string* error) {
  const std::string wanted = RecordingFiles::withSuffix(path_, suffix);
  std::string candidate = wanted;
  // The wanted name is tried first, then that name with "2" to "1001"; any error other than EEXIST
  // stops the loop.
  for (int n = 2; n <= kMaxNameTries + 1; ++n) {
    if (moveNoReplace(path_, candidate)) {
      path_ = candidate;
      return true;
    }
    if (errno != EEXIST) break;
    candidate = RecordingFiles::withSuffix(wanted, std::to_string(n));
  }
  if (error) *error = "Cannot rename \"" + path_ + "\": " + describe(errno) + ".";
  return false;
}

}  // namespace vyx
