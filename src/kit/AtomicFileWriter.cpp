// Whole-or-nothing file writing through a temporary file and a rename.
#include "AtomicFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// Bytes collect in a memory buffer that goes to the temporary file when it fills, before a seek
// and at commit. Commit then flushes, syncs, closes and renames, in that order, so the final name
// changes only as the last step. The first error recorded makes ok() false, and writing, seeking
// and flushing refuse to work from then on. The hooks are one unlocked variable shared by the
// writers of the whole process.
AtomicFileWriter::TestHooks hooks;

// Large enough that a PNG's small chunk headers do not each cost a system call.
constexpr size_t kBufferSize = 256 * 1024;

// fsync, or the failure the test seam asks for.
int syncToDisk(int fd) {
    if (hooks.fsyncError != 0) {
        errno = hooks.fsyncError;
        return -1;
    }
    return ::fsync(fd);
}

}  // namespace

void AtomicFileWriter::setTestHooks(const TestHooks& newHooks) { hooks = newHooks; }

std::string AtomicFileWriter::temporaryNameFor(const std::string& path) {
    const std::filesystem::path p(path);
    return (p.parent_path() / ("." + p.filename().string() + ".part")).string();
}

// Undoes temporaryNameFor for a bare file name: ".a.png.part" has 11 characters, so 11 - 1 - 5 = 5
// are kept from index 1, giving "a.png". The size test also refuses "..part", which would stand
// for an empty name.
std::string AtomicFileWriter::finalNameOf(const std::string& name) {
    const std::string suffix = ".part";
    if (name.size() <= 1 + suffix.size() || name[0] != '.' ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return "";
    return name.substr(1, name.size() - 1 - suffix.size());
}

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {
    temporary_ = temporaryNameFor(path_);
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        fail("cannot be created", errno);
        return;
    }
    buffer_.reserve(kBufferSize);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed_) discard();
}

void AtomicFileWriter::fail(const std::string& what, int err) {
    if (!error_.empty()) return;  // the first failure is the one that explains
    error_ = what + " (" + std::strerror(err) + ")";
}

// After a failed commit this runs again in the destructor; setting fd_ to -1 keeps the descriptor
// from being closed twice.
void AtomicFileWriter::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!keepTemporary_) ::unlink(temporary_.c_str());
}

// Empties the buffer even on failure. The bytes not written are lost, but the recorded error
// already rules out a successful commit.
bool AtomicFileWriter::flushBuffer() {
    size_t done = 0;
    while (ok() && done < buffer_.size()) {
        size_t chunk = buffer_.size() - done;
        bool full = false;
        if (hooks.failAfterBytes >= 0) {
            // With failAfterBytes 100, filePosition_ 90 and 30 bytes buffered, room is 10: the
            // first pass writes 10 bytes, the next finds room 0 and fails with ENOSPC, as a real
            // disk would after a short write.
            const int64_t room = std::max<int64_t>(0, hooks.failAfterBytes - (filePosition_ + int64_t(done)));
            if (int64_t(chunk) > room) {
                chunk = static_cast<size_t>(room);
                full = true;
            }
        }
        if (chunk == 0 && full) {
            fail("could not be written completely", ENOSPC);
            break;
        }
        const ssize_t n = ::write(fd_, buffer_.data() + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("could not be written completely", errno);
            break;
        }
        // A short write is retried; the retry reports the reason (ENOSPC, EDQUOT...).
        done += static_cast<size_t>(n);
    }
    filePosition_ += int64_t(done);
    buffer_.clear();
    return ok();
}

bool AtomicFileWriter::write(const void* data, size_t size) {
    if (!ok()) return false;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // Room is never zero here, because a full buffer is flushed at the end of the pass.
        // Writing 300 KiB into an empty buffer copies 256 KiB, flushes, and leaves 44 KiB
        // buffered.
        const size_t room = kBufferSize - buffer_.size();
        const size_t take = std::min(room, size);
        buffer_.insert(buffer_.end(), bytes, bytes + take);
        bytes += take;
        size -= take;
        if (buffer_.size() == kBufferSize && !flushBuffer()) return false;
    }
    return true;
}

bool AtomicFileWriter::seek(int64_t offset, int origin) {
    // Buffered bytes belong at the old position, so they must go out before the descriptor moves.
    // SEEK_CUR also counts from the descriptor, which lags behind tell() until the flush.
    if (!ok() || !flushBuffer()) return false;
    const int whence = origin == SEEK_CUR ? SEEK_CUR : origin == SEEK_END ? SEEK_END : SEEK_SET;
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (at < 0) {
        fail("could not be written (seek failed)", errno);
        return false;
    }
    filePosition_ = at;
    return true;
}

int64_t AtomicFileWriter::tell() const { return ok() ? filePosition_ + int64_t(buffer_.size()) : -1; }

bool AtomicFileWriter::commit() {
    if (committed_ || fd_ < 0) return false;
    flushBuffer();
    // fsync first: a file system may report a full disk or an I/O error only now, and
    // the rename must not publish data that is not on the disk yet.
    if (ok() && syncToDisk(fd_) != 0) fail("could not be written to the disk", errno);
    // Cleared before closing, so that discard() cannot close the same number again if close
    // reports an error.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("could not be closed", errno);
    if (!ok()) {
        discard();
        return false;
    }
    if (hooks.beforeRename && !hooks.beforeRename(temporary_, path_)) {
        // Set directly because there is no errno to describe. keepTemporary_ then stops the
        // destructor from unlinking the file.
        error_ = "was interrupted before it was put under its name";
        keepTemporary_ = true;
        return false;
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        fail("could not be put under its name", errno);
        discard();
        return false;
    }
    committed_ = true;
    return true;
}
