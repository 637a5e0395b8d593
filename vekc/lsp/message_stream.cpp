/*
 * Cuts a byte stream into messages and writes them in the same framing. Bytes gather in buffer_
 * through fill(), and frame() looks there for a whole message without taking it out. next() waits
 * for one and removes it, while messageWaiting() reads just what is already there and leaves the
 * message for next().
 */
#include "lsp/message_stream.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vekc::lsp {

namespace {

// The value of a header field, its name compared without case.
std::optional<std::string_view> headerValue(std::string_view headers, std::string_view name) {
    for (std::size_t start = 0; start < headers.size();) {
        std::size_t end = headers.find("\r\n", start);
        if (end == std::string_view::npos) end = headers.size();
        std::string_view line = headers.substr(start, end - start);
        std::size_t colon = line.find(':');
        // The colon must stand exactly where the name ends, so a longer field name that begins the
        // same way does not match.
        if (colon == name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.remove_suffix(1);
            return value;
        }
        start = end + 2;
    }
    return std::nullopt;
}

}  // namespace

bool MessageReader::fill(bool wait) {
    if (ended_) return false;
    if (!wait) {
        // With a timeout of 0 poll() does not wait. Nothing to read is no failure: true is
        // returned with the buffer unchanged, which messageWaiting() recognises by its size.
        pollfd ready{descriptor_, POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0) return true;
    }
    char block[65536];
    for (;;) {
        ssize_t got = read(descriptor_, block, sizeof block);
        if (got > 0) {
            buffer_.append(block, static_cast<std::size_t>(got));
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error_ = std::string("cannot read the input: ") + std::strerror(errno);
        ended_ = true;
        return false;
    }
}

std::optional<MessageReader::Frame> MessageReader::frame(bool &malformed) {
    malformed = false;
    std::size_t headersEnd = buffer_.find("\r\n\r\n");
    if (headersEnd == std::string::npos) {
        if (buffer_.size() > 65536) {
            error_ = "a message header is longer than 64 KiB";
            malformed = true;
        }
        return std::nullopt;
    }
    std::optional<std::string_view> length =
        headerValue(std::string_view(buffer_.data(), headersEnd), "Content-Length");
    std::size_t bytes = 0;
    // Ten digits are enough for any length within the limit, and they keep the sum below from
    // overflowing a 64-bit size: at most 9999999999.
    bool valid = length && !length->empty() && length->size() <= 10;
    for (char c : length.value_or("")) {
        valid &= c >= '0' && c <= '9';
        if (valid) bytes = bytes * 10 + static_cast<std::size_t>(c - '0');
    }
    if (!valid || bytes > maximumMessageBytes) {
        error_ = !valid ? "a message without a valid Content-Length header"
                        : "a message larger than 256 MiB";
        malformed = true;
        return std::nullopt;
    }
    Frame whole{headersEnd + 4, bytes};
    // The body is still on its way; the header stays in the buffer and is read again once more
    // bytes have come.
    if (buffer_.size() - whole.bodyStart < bytes) return std::nullopt;
    return whole;
}

std::optional<std::string> MessageReader::next() {
    for (;;) {
        bool malformed = false;
        if (std::optional<Frame> whole = frame(malformed)) {
            std::string body = buffer_.substr(whole->bodyStart, whole->bodyBytes);
            buffer_.erase(0, whole->bodyStart + whole->bodyBytes);
            return body;
        }
        // The framing is lost: nothing after it can be trusted.
        if (malformed) return std::nullopt;
        if (!fill(true)) {
            // Leftover bytes mean that the input broke off; an empty buffer is an ordinary end and
            // leaves no error.
            if (error_.empty() && !buffer_.empty()) error_ = "the input ended inside a message";
            return std::nullopt;
        }
    }
}

bool MessageReader::messageWaiting() {
    for (;;) {
        bool malformed = false;
        // A broken header counts as waiting too, as does the end of the input below: next() then
        // returns at once and reports it.
        if (frame(malformed) || malformed) return true;
        std::size_t before = buffer_.size();
        if (!fill(false)) return true;
        if (buffer_.size() == before) return false;
    }
}

bool writeMessage(int descriptor, std::string_view body) {
    std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    message += body;
    for (std::size_t written = 0; written < message.size();) {
        // write() may take just a part, so the loop goes on from the first byte not yet written.
        ssize_t put = write(descriptor, message.data() + written, message.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        written += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace vekc::lsp
