#pragma once
// Crypted properties need the encryption library, which lies among the build's staged
// libraries, and its key in the data folder.

#include <gtest/gtest.h>

namespace quil::test {

// Points the encryption library at the staged libraries and writes its key.
void UseStagedKeyhold();
// Forgets the library folder again.
void DropKeyhold();

// A fixture whose tests read and write crypted properties.
class TKeyholdTest : public ::testing::Test {
protected:
  void SetUp() override { UseStagedKeyhold(); }
  void TearDown() override { DropKeyhold(); }
};

} // namespace quil::test
