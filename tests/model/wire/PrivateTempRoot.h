#pragma once
// Each test process keeps its private temporary folder inside its own test root. Test
// processes have private QUIL_RUN folders, so they cannot see each other's folder locks, and
// in one shared temporary folder each would remove the others' folders as abandoned.

#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace quil::test {

class TPrivateTempRoot : public ::testing::Environment {
public:
  void SetUp() override {
    const std::filesystem::path dir = TestRoot() / "tmp";
    std::filesystem::create_directories(dir);
    setenv("TMPDIR", dir.c_str(), 1);
  }
};

inline ::testing::Environment* const kPrivateTempRoot = ::testing::AddGlobalTestEnvironment(new TPrivateTempRoot);

} // namespace quil::test
