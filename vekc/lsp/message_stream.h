// The base protocol: messages framed by a "Content-Length" header, read
// from and written to file descriptors (standard input and output).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vekc::lsp {

// No message the server accepts is larger: a client that announces more
// is not one it can serve.
inline constexpr std::size_t maximumMessageBytes = 256u << 20;

class MessageReader {
public:
    explicit MessageReader(int descriptor) : descriptor_(descriptor) {}

    // The next message's body; none at the end of the input or when the
    // framing cannot be read (`error()` then says why).
    std::optional<std::string> next();
    // True when a whole message (or the end of the input) can be read
    // without waiting: the server reads every waiting change before it
    // checks a document again.
    bool messageWaiting();
    const std::string &error() const { return error_; }

private:
    // Reads what the descriptor has; false at its end or on an error.
    bool fill(bool wait);
    // Where the first message's body is in the buffer, once it is whole;
    // `malformed` when its header cannot be read.
    struct Frame {
        std::size_t bodyStart = 0;
        std::size_t bodyBytes = 0;
    };
    std::optional<Frame> frame(bool &malformed);

    int descriptor_;
    std::string buffer_;
    bool ended_ = false;
    std::string error_;
};

// Writes one message whole; false when the descriptor takes no more.
bool writeMessage(int descriptor, std::string_view body);

}  // namespace vekc::lsp
