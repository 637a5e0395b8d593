// The header writer fills its templates itself where it can; the bytes must
// be those of the C library's formatter, in the order they were written.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdarg>
#include <string>
#include <vector>

#include "derovod/header_writer.h"
#include "stream_text.h"

namespace {

// The filler's templates here are made at run time: the arguments are the
// ones each template takes, or more, which a template ignores.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
void fill(emitter_support::TemplateFiller &filler, emitter_support::StreamBlock &block,
          const char *format, ...) {
    va_list args;
    va_start(args, format);
    filler.append(block, format, args);
    va_end(args);
}
#pragma GCC diagnostic pop

TEST(HeaderWriterTest, FillsTemplatesAsTheLibraryFormatterDoes) {
    FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::string expected;
    char line[256];
    {
        derovod::HeaderWriter out(stream);
        // Plain conversions, the general formatter's, and text around both.
        out.write("#define %s_parent_%s_%s(%s) \\\n", "Shape", "VEKObject", "draw", "vekSelf,ev");
        std::snprintf(line, sizeof line, "#define %s_parent_%s_%s(%s) \\\n", "Shape", "VEKObject",
                      "draw", "vekSelf,ev");
        expected += line;
        out.write("    %d, %d, /* 100%% */%s\n", INT_MIN, -1, "");
        std::snprintf(line, sizeof line, "    %d, %d, /* 100%% */%s\n", INT_MIN, -1, "");
        expected += line;
        out.write("\\%03o|%5s|%u", 7u, "ab", 42u);
        std::snprintf(line, sizeof line, "\\%03o|%5s|%u", 7u, "ab", 42u);
        expected += line;
        // Plain conversions before the first of the general formatter's: the
        // template is filled once, from its first argument.
        out.write("%s%d|%s %x\n", "before", -3, "and", 255u);
        std::snprintf(line, sizeof line, "%s%d|%s %x\n", "before", -3, "and", 255u);
        expected += line;
        out.write("%s", derovod::formatText("%s|%d|%5.1f", "text", 7, 2.25).c_str());
        std::snprintf(line, sizeof line, "%s|%d|%5.1f", "text", 7, 2.25);
        expected += line;
        out.write("no conversion\n");
        expected += "no conversion\n";
        // The compiler's own writes come between the templates, in order.
        out.comment("-- between");
        expected += "/*\n * -- between\n */\n";
        out.write("%d\n", 2147483647);
        expected += "2147483647\n";
    }
    EXPECT_EQ(streamText(stream), expected);
    std::fclose(stream);
}

TEST(HeaderWriterTest, LargeOutputKeepsEveryByte) {
    FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::string expected;
    // Texts larger than the writer's block, between many small ones.
    std::string large(600 * 1024, 'L');
    {
        derovod::HeaderWriter out(stream);
        for (int i = 0; i < 20000; ++i) {
            out.write("static vekId vekId_m%d = &vekMN_%s;\n", i, "m");
            expected += "static vekId vekId_m" + std::to_string(i) + " = &vekMN_m;\n";
            if (i % 7000 == 0) {
                out.write("[%s]\n", large.c_str());
                expected += "[" + large + "]\n";
            }
        }
    }
    EXPECT_EQ(streamText(stream), expected);
    std::fclose(stream);
}

// Templates are known by their address: many of them, each met again,
// are each filled as their own.
TEST(TemplateFillerTest, ManyTemplatesKeepTheirOwnPlans) {
    std::vector<std::string> templates;
    for (int i = 0; i < 3000; ++i)
        templates.push_back("t" + std::to_string(i) + (i % 3 == 0 ? " %s|%d%%\n" : " %s\n"));
    FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::string expected;
    {
        emitter_support::StreamBlock block(stream);
        emitter_support::TemplateFiller filler;
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 3000; ++i) {
                fill(filler, block, templates[i].c_str(), "x", i);
                expected += "t" + std::to_string(i) +
                            (i % 3 == 0 ? " x|" + std::to_string(i) + "%\n" : " x\n");
            }
        block.flush();
    }
    EXPECT_EQ(streamText(stream), expected);
    std::fclose(stream);
}

}  // namespace
