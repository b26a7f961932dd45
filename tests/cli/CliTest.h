#pragma once

#include "ChildProcess.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs of the batch front in a fresh directory: CliTest.cpp, and what only
// POSIX has (standard streams closed or redirected in the child, sockets,
// FIFOs) in PosixCliTest.cpp.
class CliTest : public ::testing::Test {
  protected:
    testing_support::ScratchDirectory dir;
    testing_support::ProcessResult Run(const std::vector<std::string>& args) {
        return testing_support::RunProgram(KESTRIN32_MERGE, args, dir.Path(), nullptr,
                                           testing_support::kHangLimit);
    }
};
