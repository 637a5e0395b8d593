// A fixture for tests that run emit on records built directly: a fresh
// compilation, an output directory of its own, and the header as text.
#pragma once

#include <gtest/gtest.h>

#include "compilation_fixture.h"
#include "scratch_directory.h"
#include "stream_text.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/services/builder.h"
#include "derovod/emitter.h"
#include "compiler/services/session.h"
#include "vekc_services.h"

extern "C" FILE *emit(const char *file, Entry *entry, Stab *table);

class EmitterFixture : public CompilationFixture {
protected:
    void SetUp() override {
        CompilationFixture::SetUp();
        directory_ = scratch_.path();
        ASSERT_FALSE(directory_.empty());
        vekc::setOutputDirectory(directory_);
        vekc::setSourceFile(source());
        allocationsAtStart_ = vekc::liveAllocations();
    }
    void TearDown() override {
        vekc::discardOutputs();
        CompilationFixture::TearDown();
    }

    std::string source() const { return directory_ + "/shapes.idl"; }
    Entry *makeClass(std::vector<std::string_view> name) { return vekc::makeClass(name, source()); }
    Entry *addMethod(Entry *cls, const char *name, int line = 1) {
        return vekc::addMethod(cls, name, vekc::voidType(), line);
    }

    // Runs emit on the class and returns the whole header; emit must have
    // released everything it allocated.
    std::string emitText(Entry *cls) {
        FILE *stream = emit("shapes.idl", cls, vekc::symbolTable());
        EXPECT_NE(stream, nullptr);
        EXPECT_EQ(vekc::liveAllocations(), allocationsAtStart_) << "emit released what it owns";
        if (stream == nullptr) return {};
        return streamText(stream);
    }

    // Sets the pass up as the driver does; the comment the setup writes is
    // dropped.
    static void setUpPass(derovod::Pass &pass) {
        FILE *scratch = std::tmpfile();
        ASSERT_NE(scratch, nullptr);
        {
            derovod::HeaderWriter out(scratch);
            derovod::computePassSettings(out, pass);
        }
        std::fclose(scratch);
    }

    ScratchDirectory scratch_;
    std::string directory_;
    std::size_t allocationsAtStart_ = 0;
};
