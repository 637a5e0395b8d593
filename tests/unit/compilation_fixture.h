// A fresh compilation for every test, its diagnostics printed to a scratch
// stream: the tests stay quiet and can read what was printed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "compiler/services/session.h"

class CompilationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        vekc::resetCompilation();
        diagnostics_ = std::tmpfile();
        vekc::setDiagnosticStream(diagnostics_);
    }
    void TearDown() override {
        vekc::resetCompilation();
        vekc::setDiagnosticStream(nullptr);
        if (diagnostics_ != nullptr) std::fclose(diagnostics_);
        diagnostics_ = nullptr;
    }

    // Everything printed as diagnostics so far.
    std::string diagnosticOutput() {
        std::fflush(diagnostics_);
        std::rewind(diagnostics_);
        std::string text;
        for (int c = std::fgetc(diagnostics_); c != EOF; c = std::fgetc(diagnostics_))
            text += static_cast<char>(c);
        return text;
    }

    FILE *diagnostics_ = nullptr;
};
