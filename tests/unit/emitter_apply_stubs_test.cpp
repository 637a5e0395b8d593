// The call line of apply stubs for argument declarations the IDL cannot
// write: a name that is also a type name, an array bound written before
// the name, an unclosed bound, a declaration that does not name its
// argument, and a type named like a later argument.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/services/builder.h"
#include "emitter_fixture.h"
#include "compiler/services/session.h"
#include "vekc_services.h"

namespace {

struct Argument {
    const char *name;
    const char *declaration;
};

struct CallCase {
    const char *title;
    std::vector<Argument> arguments;
    const char *callArguments;  // what follows "(vekSelf, " in the call
};

void PrintTo(const CallCase &test, std::ostream *os) { *os << test.title; }

class ApplyStubCallTest : public EmitterFixture, public ::testing::WithParamInterface<CallCase> {
protected:
    void SetUp() override {
        EmitterFixture::SetUp();
        vekc::setGlobalModifier("notc");
    }
};

TEST_P(ApplyStubCallTest, CastsOnlyTheArraysItsArgumentDeclares) {
    const CallCase &test = GetParam();
    Entry *cls = vekc::makeClass({"Shapes"}, directory_ + "/shapes.idl");
    Entry *method = vekc::addMethod(cls, "take", vekc::voidType(), 4);
    void *longType = vekc::makeType({"long", vekc::typeLong, 4, 4});
    for (const Argument &argument : test.arguments)
        vekc::addArgument(method, argument.name, argument.declaration, longType, 1);

    std::string header = emitText(cls);
    std::string call = std::string("\n\t((vekTD_Shapes_take) __methodPtr) (vekSelf, ") +
                       test.callArguments + ");\n";
    EXPECT_NE(header.find(call), std::string::npos) << "expected" << call << "in\n" << header;
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, ApplyStubCallTest,
    ::testing::Values(
        // The tag "v" comes first; the declarator is the "v" before "[".
        CallCase{"name also a type name", {{"v", "struct v v[2]"}}, "(struct v (*) )v"},
        CallCase{"name only inside a longer name", {{"v", "long vv[3]"}}, "v"},
        CallCase{"bound before the name", {{"v", "long[3] v"}}, "v"},
        CallCase{"declaration without the name", {{"v", "long w[3]"}}, "v"},
        // The blanked bound leaves less room than "(*)"; the cast grows.
        CallCase{"unclosed bound", {{"v", "long v["}}, "(long (*))v"},
        CallCase{"name in its own bound", {{"n", "long n[n][2]"}}, "(long (*) [2])n"},
        // The first cast holds the type "len"; the second argument's name
        // is found in its own place, not inside that cast.
        CallCase{"type named like a later argument",
                 {{"x", "len x[2]"}, {"len", "long len[4]"}},
                 "(len (*) )x,(long (*)   )len"}),
    [](const ::testing::TestParamInfo<CallCase> &info) {
        std::string name;
        for (const char *c = info.param.title; *c != '\0'; ++c)
            name += (std::isalnum(static_cast<unsigned char>(*c)) != 0) ? *c : '_';
        return name;
    });

}  // namespace
