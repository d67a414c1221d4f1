// Variant properties: written by the type of the value they hold, read back as the text stored.

#include <gtest/gtest.h>

#include <string>

#include "core/data/QuilExceptions.h"
#include "core/mapping/CryptCallbacks.h"
#include "platform/rtl/DateUtils.h"
#include "platform/typeinfo/ValueTypes.h"
#include "tests/core/mapping/MappingFixtures.h"

namespace quil::test {

// The plain string after the variant lets a test see whether reading still finds its place once
// the variant has been handled.
class TVariantSample : public TQuilData {
  QUIL_RECORD(TVariantSample, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(TVariant, Value, {}, Mapping{});
  QUIL_PROPERTY(std::string, After, {}, Mapping{});
};
QUIL_DEFINE_CLASSES(TVariantSample);

namespace {

// The text between <Value> and </Value>.
std::string ValueText(const std::string& AXml) {
  if (AXml.find("<Value/>") != std::string::npos)
    return "";
  const auto start = AXml.find("<Value>");
  const auto end = AXml.find("</Value>");
  if (start == std::string::npos || end == std::string::npos)
    return "<none>";
  // The opening tag is 7 characters long. For "<Value>42</Value>" start is 0 and end is 9, so the
  // call is substr(7, 2) and gives "42".
  return AXml.substr(start + 7, end - start - 7);
}

// Exposes the variant write to a test.
class TProbeMapper : public TSerializerObjectMapper {
public:
  using TObjectMapper::WriteVariant;
};

// The type is not kept in the XML: the integer 42 is stored as "42" and comes back as the string
// "42". Text is escaped on the way out and unescaped on the way in, so "a<b" survives.
TEST(VariantProperty, EachKindIsWrittenByItsTypeAndReadBackAsItsText) {
  struct {
    TVariant Value;
    const char* Stored;
    // none: an empty value leaves the property as it was
    const char* ReadBack;
  } LCases[] = {
      {TVariant(), "", nullptr},
      {TVariant::Null(), "", nullptr},
      {TVariant(true), "true", "true"},
      {TVariant(std::int64_t{-9000000000000}), "-9000000000000", "-9000000000000"},
      {TVariant(42), "42", "42"},
      {TVariant(2.5), "2.5", "2.5"},
      {TVariant::FromDateTime(EncodeDateTime(2024, 5, 17, 13, 45, 7, 123)), "2024-05-17T13:45:07.123Z",
       "2024-05-17T13:45:07.123Z"},
      {TVariant("a<b"), "a&lt;b", "a<b"},
  };
  for (const auto& c : LCases) {
    TVariantSample LSource;
    LSource.SetValue(c.Value);
    LSource.SetAfter("after");
    const std::string LXml = MapperXml(LSource);
    ASSERT_FALSE(LXml.empty()) << VarTypeName(c.Value.VarType());
    EXPECT_EQ(ValueText(LXml), c.Stored) << LXml;

    TVariantSample LRead;
    // The 7 is there before the read so that an empty element that leaves the property alone can
    // be told from one that clears it.
    LRead.SetValue(TVariant(7));
    ASSERT_TRUE(FromXml(LRead, LXml)) << LXml;
    EXPECT_EQ(LRead.GetValue(), c.ReadBack ? TVariant(c.ReadBack) : TVariant(7)) << LXml;
    EXPECT_EQ(LRead.GetAfter(), "after") << "the read goes on after the variant";
    // The empty kinds are left out here: their target still holds 7, so it would write "7" where
    // the source wrote nothing.
    if (c.ReadBack)
      EXPECT_EQ(LXml, MapperXml(LRead)) << "what was read writes the same text again";
  }
}

TEST(VariantProperty, ACurrencyValueFailsTheWriteWithItsTypeNumber) {
  TVariantSample LSource;
  LSource.SetValue(TVariant(TCurrency::FromDouble(1.5)));
  // MapperXml answers a failed write with an empty string, which says nothing about the cause. The
  // direct call below gets at the exception and its message.
  EXPECT_EQ(MapperXml(LSource), "") << "nothing is written";

  TProbeMapper LMapper;
  LMapper.SetMappedObject(&LSource);
  const TMappedProperty* LProperty = LMapper.FindProperty("Value", false);
  ASSERT_NE(LProperty, nullptr);
  try {
    // WriteVariant takes the mapped property as well as the value, which is why the object is set
    // and the property looked up first.
    LMapper.WriteVariant(*LProperty, LSource.GetValue());
    FAIL() << "a currency variant was written";
  } catch (const EMappingError& e) {
    EXPECT_STREQ(e.what(), "unhandled varianttype 6");
  }
}

// A direction counts as available only once both of its callbacks are set. With EncryptString
// alone CanEncrypt stays false, and completing encryption does not switch decryption on.
TEST(CryptCallbacks, EachDirectionNeedsItsTextAndItsStreamCallback) {
  auto LCallbacks = TCryptCallbacksContainer::Create();
  EXPECT_FALSE(LCallbacks.CanEncrypt());
  EXPECT_FALSE(LCallbacks.CanDecrypt());
  LCallbacks.EncryptString = [](const std::string& AValue) { return AValue + "!"; };
  EXPECT_FALSE(LCallbacks.CanEncrypt());
  LCallbacks.EncryptStream = [](TStream&) {};
  EXPECT_TRUE(LCallbacks.CanEncrypt());
  EXPECT_FALSE(LCallbacks.CanDecrypt());
  LCallbacks.DecryptString = [](const std::string& AValue) { return AValue; };
  LCallbacks.DecryptStream = [](TStream&) {};
  EXPECT_TRUE(LCallbacks.CanDecrypt());
  EXPECT_EQ(LCallbacks.EncryptString("a"), "a!");
}

} // namespace
} // namespace quil::test
