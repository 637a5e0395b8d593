// The stream an emitter writes a header into. While its bytes match the
// file the header would replace, nothing is written anywhere; at the first
// byte that differs the temporary file is made, the part that matched is
// copied into it from the old file, and writing goes on there. So an
// unchanged header needs no room, no write permission and no temporary
// file, and no header is ever held in memory.
#pragma once

// The services library's own header: the front end, the command and the
// tools include builder.h and session.h.
#ifndef VEKC_SERVICES_OWN_HEADERS
#error "compiler/services/comparing_stream.h is private to libvekc"
#endif

#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>

namespace vekc::internal {

class ComparingStream {
public:
    // `previous`: the file the header would replace, open for reading, or
    // -1 for none (the temporary file is then made at once); the stream
    // owns it. `pattern`: where the temporary file is made (mkstemp's
    // "...XXXXXX"). Null with `error` set when the temporary file or the
    // stream cannot be made.
    static std::unique_ptr<ComparingStream> open(int previous, std::string pattern, int &error);
    ~ComparingStream();  // closes the stream and removes the temporary file, unless it was kept
    ComparingStream(const ComparingStream &) = delete;
    ComparingStream &operator=(const ComparingStream &) = delete;

    FILE *stream() const { return stream_; }

    // Flushes and closes the stream; the temporary file then holds the whole
    // header (made now when the header is a shorter copy of the old file's
    // start), unless the header is unchanged. Returns 0 or an errno value.
    int finish();
    // After finish: the old file holds exactly these bytes.
    bool unchanged() const {
        return !madeTemporary_ && (previous_ >= 0 || hadPrevious_) && size_ == previousSize_;
    }
    // After finish: the temporary file; "" when the header is unchanged.
    const std::string &temporaryPath() const { return temporaryPath_; }
    // The temporary file was renamed into place: it is no longer removed.
    void keepTemporary();

private:
    ComparingStream() = default;
    int makeTemporary();
    bool matchesPrevious(const char *data, std::size_t size);
    char *block();

    static ssize_t readCookie(void *cookie, char *data, std::size_t size);
    static ssize_t writeCookie(void *cookie, const char *data, std::size_t size);
    static int seekCookie(void *cookie, off64_t *offset, int whence);

    FILE *stream_ = nullptr;
    std::unique_ptr<char[]>
        buffer_;  // the stream's: large, so a big header is handed over in few writes
    int previous_ = -1;
    bool hadPrevious_ = false;  // finish closed the old file
    off_t previousSize_ = 0;
    std::string pattern_;
    std::string temporaryPath_;
    int temporary_ = -1;
    bool madeTemporary_ = false;
    int failure_ = 0;  // the error that stopped the writing, kept for finish
    off_t position_ = 0;
    off_t size_ = 0;                 // the header's bytes so far
    std::unique_ptr<char[]> block_;  // for comparing and copying (block())
};

}  // namespace vekc::internal
