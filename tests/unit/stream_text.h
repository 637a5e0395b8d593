// The whole text written so far into a stream, read back from its start.
#pragma once

#include <cstdio>
#include <string>

inline std::string streamText(FILE *stream) {
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char chunk[4096];
    std::size_t read;
    while ((read = std::fread(chunk, 1, sizeof chunk, stream)) > 0) text.append(chunk, read);
    return text;
}
