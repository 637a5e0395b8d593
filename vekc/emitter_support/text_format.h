// Templates formatted into texts. The format attribute lets the compiler
// check every placeholder of a template against its argument.
#pragma once

#include <cstdarg>
#include <string>

namespace emitter_support {

// Appends the template with its placeholders filled. Templates whose every
// conversion is a plain %s, %d or %% (the headers' are) are filled without
// the general formatter.
void appendFormatted(std::string &out, const char *format, va_list args)
    __attribute__((format(printf, 2, 0)));
void appendText(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
// A template formatted into a text of its own.
std::string formatText(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string formatArguments(const char *format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace emitter_support
