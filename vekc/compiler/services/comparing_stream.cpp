#include "compiler/services/comparing_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "compiler/services/session.h"

namespace vekc::internal {
namespace {

constexpr std::size_t streamBufferSize = 256 * 1024;
// A flush of the stream is compared with one read of the old file.
constexpr std::size_t blockSize = streamBufferSize;

int errorOr(int fallback) { return errno != 0 ? errno : fallback; }

// Reads `size` bytes at `offset`; fewer only at the end of the file.
ssize_t readAt(int descriptor, char *data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t count =
            pread(descriptor, data + done, size - done, offset + static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return -1;
        if (count == 0) break;
        done += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(done);
}

int writeAt(int descriptor, const char *data, std::size_t size, off_t offset) {
    while (size > 0) {
        ssize_t count = pwrite(descriptor, data, size, offset);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        if (count == 0) return EIO;
        data += count;
        size -= static_cast<std::size_t>(count);
        offset += count;
    }
    return 0;
}

}  // namespace

std::unique_ptr<ComparingStream> ComparingStream::open(int previous, std::string pattern,
                                                       int &error) {
    std::unique_ptr<ComparingStream> header(new ComparingStream());
    header->previous_ = previous;
    header->pattern_ = std::move(pattern);
    struct stat status;
    if (previous >= 0 && fstat(previous, &status) == 0 && S_ISREG(status.st_mode)) {
        header->previousSize_ = status.st_size;
    } else if (previous >= 0) {
        close(previous);
        header->previous_ = -1;
    }
    // Without an old file there is nothing to compare: a header that
    // cannot be written says so before the emitter starts.
    if (header->previous_ < 0 && (error = header->makeTemporary()) != 0) return nullptr;
    // Read and write: what was written can be read back through the stream
    // (the emitter's own tests do).
    cookie_io_functions_t functions = {readCookie, writeCookie, seekCookie, nullptr};
    header->stream_ = fopencookie(header.get(), "w+", functions);
    if (header->stream_ == nullptr) {
        error = errorOr(ENOMEM);
        return nullptr;
    }
    header->buffer_.reset(new char[streamBufferSize]);
    std::setvbuf(header->stream_, header->buffer_.get(), _IOFBF, streamBufferSize);
    error = 0;
    return header;
}

ComparingStream::~ComparingStream() {
    if (stream_ != nullptr) std::fclose(stream_);
    if (previous_ >= 0) close(previous_);
    if (temporary_ >= 0) close(temporary_);
    if (!temporaryPath_.empty()) removeTemporaryFile(temporaryPath_);
}

// The block for comparing and copying, made at its first use: a header
// that differs from the start, or has no old file, never needs it. Null when
// there is no memory for it (the stream's writer must not throw).
char *ComparingStream::block() {
    if (block_ == nullptr) block_.reset(new (std::nothrow) char[blockSize]);
    return block_.get();
}

// Makes the temporary file and copies into it the header's bytes so far,
// which are the old file's first bytes.
int ComparingStream::makeTemporary() {
    if (failure_ != 0) return failure_;
    std::string path = pattern_;
    int descriptor = makeTemporaryFile(path);
    if (descriptor < 0) return failure_ = errorOr(EIO);
    temporary_ = descriptor;
    temporaryPath_ = std::move(path);  // a move: nothing left to fail once the file exists
    madeTemporary_ = true;
    // Within one file system the kernel copies the matched start itself; the
    // block copies what it leaves (another file system, an old kernel, or an
    // old file that shrank meanwhile, which the block's read then reports).
    off_t copied = 0;
    while (copied < size_) {
        loff_t from = copied, to = copied;
        ssize_t count = copy_file_range(previous_, &from, temporary_, &to,
                                        static_cast<std::size_t>(size_ - copied), 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        copied += count;
    }
    if (copied < size_ && block() == nullptr) return failure_ = ENOMEM;
    while (copied < size_) {
        std::size_t want = static_cast<std::size_t>(std::min<off_t>(size_ - copied, blockSize));
        ssize_t got = readAt(previous_, block(), want, copied);
        if (got != static_cast<ssize_t>(want)) return failure_ = got < 0 ? errorOr(EIO) : EIO;
        if (int error = writeAt(temporary_, block(), want, copied); error != 0)
            return failure_ = error;
        copied += got;
    }
    return 0;
}

// True when the old file holds these bytes at the position.
bool ComparingStream::matchesPrevious(const char *data, std::size_t size) {
    if (previous_ < 0 || position_ != size_ || position_ + static_cast<off_t>(size) > previousSize_)
        return false;
    if (block() == nullptr) return false;  // the temporary file is made, and says so
    for (std::size_t done = 0; done < size;) {
        std::size_t want = std::min(size - done, blockSize);
        ssize_t got = readAt(previous_, block(), want, position_ + static_cast<off_t>(done));
        if (got != static_cast<ssize_t>(want) || std::memcmp(block(), data + done, want) != 0)
            return false;
        done += want;
    }
    return true;
}

ssize_t ComparingStream::writeCookie(void *cookie, const char *data, std::size_t size) {
    auto &header = *static_cast<ComparingStream *>(cookie);
    if (header.failure_ != 0) {
        errno = header.failure_;
        return 0;
    }
    if (!header.madeTemporary_ && !header.matchesPrevious(data, size)) {
        if (int error = header.makeTemporary(); error != 0) {
            errno = error;
            return 0;
        }
    }
    if (header.madeTemporary_) {
        if (int error = writeAt(header.temporary_, data, size, header.position_); error != 0) {
            header.failure_ = error;
            errno = error;
            return 0;
        }
    }
    header.position_ += static_cast<off_t>(size);
    header.size_ = std::max(header.size_, header.position_);
    return static_cast<ssize_t>(size);
}

ssize_t ComparingStream::readCookie(void *cookie, char *data, std::size_t size) {
    auto &header = *static_cast<ComparingStream *>(cookie);
    int source = header.temporary_ >= 0 ? header.temporary_ : header.previous_;
    std::size_t left =
        static_cast<std::size_t>(std::max<off_t>(header.size_ - header.position_, 0));
    if (source < 0 || left == 0) return 0;
    ssize_t got = readAt(source, data, std::min(size, left), header.position_);
    if (got > 0) header.position_ += got;
    return got;
}

int ComparingStream::seekCookie(void *cookie, off64_t *offset, int whence) {
    auto &header = *static_cast<ComparingStream *>(cookie);
    off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? header.position_ : header.size_;
    if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || base + *offset < 0) {
        errno = EINVAL;
        return -1;
    }
    header.position_ = static_cast<off_t>(base + *offset);
    *offset = header.position_;
    return 0;
}

int ComparingStream::finish() {
    if (stream_ != nullptr) {
        bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
        written = std::fclose(stream_) == 0 && written;
        stream_ = nullptr;
        if (!written) return failure_ != 0 ? failure_ : errorOr(EIO);
    }
    if (failure_ != 0) return failure_;
    // A header that is the old file's start, shorter.
    if (!madeTemporary_ && !unchanged()) {
        if (int error = makeTemporary(); error != 0) return error;
    }
    // The old file is read no more. Closed now, it is freed by the commit's
    // rename at once, rather than kept as an orphan until this stream ends.
    hadPrevious_ = previous_ >= 0;
    if (previous_ >= 0) close(previous_);
    previous_ = -1;
    if (temporary_ >= 0) {
        int descriptor = temporary_;
        temporary_ = -1;
        if (close(descriptor) != 0) return failure_ = errorOr(EIO);
    }
    return 0;
}

void ComparingStream::keepTemporary() {
    forgetTemporaryFile(temporaryPath_);
    temporaryPath_.clear();
}

}  // namespace vekc::internal
