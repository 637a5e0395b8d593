// The text of one interface of N operations and its release order, as
// bench/shapes.py's one-interface shapes write it: after the prelude's
// declarations, operation i takes the signature i % 4 of the shape.
#pragma once

#include <string>

namespace bench {

// An operation's text around its number: "<head><i><tail>".
struct Signature {
    const char *head;
    const char *tail;
};

inline std::string wideClass(int methods, const char *prelude, const Signature (&signatures)[4]) {
    std::string text = prelude;
    text += "interface Wide : VEKObject {\n";
    for (int i = 0; i < methods; ++i)
        text += std::string("  ") + signatures[i % 4].head + std::to_string(i) + signatures[i % 4].tail;
    text += "  implementation {\n    releaseorder: ";
    for (int i = 0; i < methods; ++i) text += (i ? ", op" : "op") + std::to_string(i);
    text += ";\n  };\n};\n";
    return text;
}

}  // namespace bench
