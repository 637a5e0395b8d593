// Quoted texts as C string literals: the headers write every control
// character in octal, the messages name newline, tab and return.
#include <gtest/gtest.h>

#include <string>

#include "compiler/frontend/c_declarations.h"

namespace {

using vekc::front::ControlEscapes;
using vekc::front::cStringLiteral;

TEST(CStringLiteralTest, EscapesQuotesBackslashesAndControlCharacters) {
    struct Case {
        std::string text, octal, named;
    };
    const Case cases[] = {
        {"", R"("")", R"("")"},
        {R"(a "b" \c)", R"("a \"b\" \\c")", R"("a \"b\" \\c")"},
        {"a\nb\tc\rd", R"("a\012b\011c\015d")", R"("a\nb\tc\rd")"},
        // An octal escape takes three digits, so a digit after it stays a digit.
        {std::string("\0001\x01\x1f\x7f", 5), R"("\0001\001\037\177")", R"("\0001\001\037\177")"},
        {"caf\xc3\xa9 ?", "\"caf\xc3\xa9 ?\"", "\"caf\xc3\xa9 ?\""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cStringLiteral(c.text, ControlEscapes::octal), c.octal) << c.octal;
        EXPECT_EQ(cStringLiteral(c.text, ControlEscapes::named), c.named) << c.named;
    }
}

}  // namespace
