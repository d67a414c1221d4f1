/*
 * Checks how the registry helper converts and guards typed values, using a real key below
 * HKEY_LOCAL_MACHINE. The helper works on the same open TRegistry as the tests, so they can store
 * a value directly and read it through the helper. Reads come in two styles: some take a default
 * for a missing value, while others answer false if the value is missing or has another type.
 */
#include "core/osutils/RegistryHelper.h"

#include <gtest/gtest.h>

namespace quil {
namespace {

class RegistryHelper : public testing::Test {
protected:
  RegistryHelper() { EXPECT_TRUE(FRegistry.OpenKey("Software\\Ulvex\\Test", true)); }
  // The registry must be declared before the helper, which is built from it. The constructor's
  // body opens the key after both exist.
  TRegistry FRegistry{HKEY_LOCAL_MACHINE};
  TRegistryHelper FHelper{FRegistry};
};

TEST_F(RegistryHelper, ReadsAnswerTheDefaultOnlyForMissingValues) {
  EXPECT_EQ(FHelper.ReadInteger("Missing", 7), 7);
  EXPECT_EQ(FHelper.ReadString("Missing", "dflt"), "dflt");
  EXPECT_TRUE(FHelper.ReadBool("Missing", true));
  EXPECT_EQ(FHelper.ReadFloat("Missing", 1.5), 1.5);
  EXPECT_EQ(FHelper.ReadCurrency("Missing", 2.5), 2.5);

  FRegistry.WriteInteger("Number", 42);
  FRegistry.WriteString("Text", "value");
  EXPECT_EQ(FHelper.ReadInteger("Number", 7), 42);
  EXPECT_EQ(FHelper.ReadString("Text", "dflt"), "value");
  EXPECT_THROW(FHelper.ReadInteger("Text", 7), ERegistryException) << "a type mismatch raises";

  // Currency is stored as a 64-bit integer counting ten-thousandths, so 123456 / 10000 reads as
  // 12.3456.
  std::int64_t amount = 123456; // 12.3456
  FRegistry.WriteBinaryData("Money", &amount, sizeof(amount));
  EXPECT_DOUBLE_EQ(FHelper.ReadCurrency("Money", 0), 12.3456);
}

TEST_F(RegistryHelper, SixtyFourBitValuesNeedTheirOwnType) {
  // Both numbers need 64 bits: this one lies below the 32-bit range, and the next is above the
  // largest signed 64-bit value.
  FHelper.WriteInt64("Big", -5000000000);
  FHelper.WriteUInt64("Huge", 0xFFFFFFFFFFFFFFF0ull);
  std::int64_t big = 0;
  std::uint64_t huge = 0;
  ASSERT_TRUE(FHelper.ReadInt64("Big", big));
  ASSERT_TRUE(FHelper.ReadUInt64("Huge", huge));
  EXPECT_EQ(big, -5000000000);
  EXPECT_EQ(huge, 0xFFFFFFFFFFFFFFF0ull);

  FRegistry.WriteInteger("Small", 5);
  std::int64_t untouched = 99;
  // A stored 32-bit integer is not widened. The read answers false and leaves the variable at 99,
  // just as for a missing value.
  EXPECT_FALSE(FHelper.ReadInt64("Small", untouched));
  EXPECT_FALSE(FHelper.ReadInt64("Missing", untouched));
  EXPECT_EQ(untouched, 99);
}

TEST_F(RegistryHelper, MultiStringsAsListsAndAsText) {
  TStringList written, list;
  for (const char* s : {"one", "zwei", "drei"})
    written.Add(s);
  FHelper.WriteMultiString("List", written);
  // The entry put in beforehand shows that reading replaces the list instead of adding to it.
  list.Add("old content goes");
  ASSERT_TRUE(FHelper.ReadMultiString("List", list));
  EXPECT_TRUE(list.Equals(written));
  std::string text;
  ASSERT_TRUE(FHelper.ReadMultiString("List", text));
  EXPECT_EQ(text, "one\r\nzwei\r\ndrei\r\n");

  // Text is split at either kind of line break, and reading it back ends each string with "\r\n",
  // the last one too.
  FHelper.WriteMultiString("FromText", std::string("a\r\nb\nc"));
  ASSERT_TRUE(FHelper.ReadMultiString("FromText", text));
  EXPECT_EQ(text, "a\r\nb\r\nc\r\n");

  FRegistry.WriteString("Plain", "x");
  EXPECT_FALSE(FHelper.ReadMultiString("Plain", list));
  EXPECT_FALSE(FHelper.ReadMultiString("Missing", text));
}

TEST_F(RegistryHelper, UntypedValuesMustHoldBytes) {
  FHelper.WriteRegNone("Raw", {1, 2, 3});
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(FHelper.ReadRegNone("Raw", bytes));
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  // A value without bytes does exist, yet it reads as false, so a caller can't tell it from a
  // missing one.
  FHelper.WriteRegNone("Empty", {});
  EXPECT_FALSE(FHelper.ReadRegNone("Empty", bytes));
  std::uint8_t binary = 1;
  FRegistry.WriteBinaryData("Binary", &binary, 1);
  // The byte is there, but the value has the binary type, and only an untyped value is accepted.
  EXPECT_FALSE(FHelper.ReadRegNone("Binary", bytes));
}

} // namespace
} // namespace quil
