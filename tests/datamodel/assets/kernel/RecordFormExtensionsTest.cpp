// The record form's references, currency and variant properties and setter policies.

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "core/data/QuilData.h"
#include "core/data/RecordRef.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "platform/typeinfo/SetterPolicies.h"
#include "platform/typeinfo/ValueTypes.h"

namespace quil {
namespace {

// A record with a currency, a variant, a date and a text property, each with its own setter
// policies. Partner is a plain field and not a declared property, so the macros do not cover it
// and Assign has to copy it by hand.
class TPriced : public TQuilData {
  QUIL_RECORD(TPriced, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{});
  QUIL_PROPERTY(TCurrency, Price, {}, Mapping{});
  QUIL_PROPERTY(TVariant, DefaultValue, {});
  QUIL_PROPERTY(TDateTime, Due, NoDateTime, AsDate, NoDateAtOrBelowZero, SameDay, Mapping{});
  QUIL_PROPERTY(std::string, Caption, {}, Trimmed, Mapping{});

public:
  TRecordRef<TQuilData> Partner;
  void Assign(const TObject& ASource) override {
    if (&ASource == this)
      return;
    // The base part is taken from whatever source comes in. The fields of this class follow only
    // if the source is a TPriced as well.
    inherited::Assign(ASource);
    if (auto s = dynamic_cast<const TPriced*>(&ASource)) {
      AssignDeclaredFields(*s);
      Partner = s->Partner;
    }
  }
  bool IsStateEqualTo(const TQuilData& AObj) const override {
    auto o = dynamic_cast<const TPriced*>(&AObj);
    // Partner is left out, so two records that differ only in their partner count as equal. A
    // record of another class is never equal.
    return o && GetID() == o->GetID() && DeclaredFieldsEqual(*o);
  }
};

// A copy, and a reference of the base type set from a raw pointer, all follow the same target:
// once it is destroyed they all read as none. Moving from a reference whose target is gone gives
// an empty reference too.
TEST(RecordRef, ReadsAsNoneOnceTheTargetIsGone) {
  auto LTarget = std::make_unique<TPriced>();
  TRecordRef<TPriced> a(LTarget.get());
  TRecordRef<TPriced> b = a;
  TRecordRef<TQuilData> c;
  c = LTarget.get();
  EXPECT_EQ(a.Get(), LTarget.get());
  EXPECT_TRUE(c == b.Get());
  LTarget.reset();
  EXPECT_EQ(a.Get(), nullptr);
  EXPECT_FALSE(b);
  EXPECT_EQ(c.Get(), nullptr);
  TRecordRef<TPriced> d = std::move(a);
  EXPECT_EQ(d.Get(), nullptr);
}

TEST(RecordRef, OutlivedByItsTargetAndDroppedOnAnotherThread) {
  TPriced LTarget;
  auto LRef = std::make_unique<TRecordRef<TPriced>>(&LTarget);
  // The reference is moved into the thread and released there. The join makes sure that this is
  // over before the next reference to the same target is taken.
  std::thread([r = std::move(LRef)]() mutable { r.reset(); }).join();
  TRecordRef<TPriced> LAgain(&LTarget); // the anchor survives the first reference
  EXPECT_EQ(LAgain.Get(), &LTarget);
  LAgain = nullptr;
  EXPECT_EQ(LAgain.Get(), nullptr);
}

// Each policy acts before the setter compares old and new value, so input that comes down to the
// stored value leaves the record in eaNone. ResetAction between the steps keeps an earlier edit
// from hiding this.
TEST(RecordForm, SetterPolicies) {
  TPriced p;
  p.SetDue(EncodeDateTime(2024, 5, 1, 8, 0, 0, 0));
  EXPECT_EQ(p.GetAction(), TElementAction::eaEdit);
  p.ResetAction();
  // The new time is dropped, not merged: the property keeps 8:00 because only the day is compared.
  p.SetDue(EncodeDateTime(2024, 5, 1, 17, 0, 0, 0));
  EXPECT_EQ(p.GetDue(), EncodeDateTime(2024, 5, 1, 8, 0, 0, 0)) << "the same day changes nothing";
  EXPECT_EQ(p.GetAction(), TElementAction::eaNone);
  for (TDateTime v : {0.0, -3.5}) {
    p.SetDue(v);
    EXPECT_EQ(p.GetDue(), NoDateTime);
  }
  p.ResetAction();
  // -1 is turned into NoDateTime first and then equals the stored value, so nothing is marked.
  p.SetDue(-1);
  EXPECT_EQ(p.GetAction(), TElementAction::eaNone) << "already the empty date";

  p.SetCaption("  Boxes \t");
  EXPECT_EQ(p.GetCaption(), "Boxes");
  p.ResetAction();
  // The text is trimmed to "Boxes" before the comparison and so counts as unchanged.
  p.SetCaption(" Boxes");
  EXPECT_EQ(p.GetAction(), TElementAction::eaNone);
}

TEST(RecordForm, CurrencyAndVariantProperties) {
  TPriced a;
  a.SetID("{P}");
  a.SetPrice(StrToCurr("12.5"));
  a.SetDefaultValue(TVariant(std::int64_t{7}));
  const TPropertyInfo* LPrice = a.ClassInfo().FindProperty("Price");
  ASSERT_NE(LPrice, nullptr);
  // The ordinal is the raw value with four decimals: 12.5 * 10000 = 125000. GetFloat scales it
  // back.
  EXPECT_EQ(LPrice->GetOrdinal(a), 125000) << "fixed point";
  EXPECT_DOUBLE_EQ(LPrice->GetFloat(a), 12.5);
  EXPECT_EQ(a.ClassInfo().FindProperty("DefaultValue")->PropertyType().Kind(), TTypeKind::tkVariant);
  EXPECT_EQ(a.ClassInfo().FindProperty("DefaultValue")->GetString(a), "7");

  TXmlSerializer w;
  ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(a, w));
  TPriced b;
  TXmlSerializer r;
  r.SetXml(w.GetXml());
  ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(b, r));
  // Only the price is compared after the round trip. DefaultValue is declared without a Mapping,
  // unlike the other properties.
  EXPECT_EQ(b.GetPrice(), a.GetPrice()) << w.GetXml();
}

// Partner points to a record on the stack that the references do not own. Assigning the record to
// itself must leave it in place, and a clone refers to the same partner, not to a copy of it.
TEST(RecordForm, SelfAssignKeepsTheRecord) {
  TPriced a, LPartner;
  a.SetID("{A}");
  a.SetPrice(TCurrency::FromInt64(3));
  a.Partner = &LPartner;
  a.Assign(a);
  EXPECT_EQ(a.GetID(), "{A}");
  EXPECT_EQ(a.GetPrice(), TCurrency::FromInt64(3));
  EXPECT_EQ(a.Partner.Get(), &LPartner);
  auto LClone = a.Clone();
  EXPECT_TRUE(LClone->IsStateEqualTo(a));
  EXPECT_EQ(static_cast<TPriced&>(*LClone).Partner.Get(), &LPartner);
}

// Raw is the amount times 10000, so 0.0001 is the smallest step and the limits are those of a
// 64-bit integer. Printing drops a plus sign and trailing zeros: "+7.10" comes back as "7.1".
TEST(Currency, TextsRoundingAndLimits) {
  struct TCase {
    const char* Text;
    std::int64_t Raw;
    const char* Printed;
  } const KCases[] = {{"12.5", 125000, "12.5"},
                      {" -3 ", -30000, "-3"},
                      {"0.0001", 1, "0.0001"},
                      {"+7.10", 71000, "7.1"},
                      {"-922337203685477.5808", INT64_MIN, "-922337203685477.5808"},
                      {"922337203685477.5807", INT64_MAX, "922337203685477.5807"}};
  for (const auto& k : KCases) {
    TCurrency c;
    ASSERT_TRUE(TryStrToCurr(k.Text, c)) << k.Text;
    EXPECT_EQ(c.Raw(), k.Raw) << k.Text;
    EXPECT_EQ(CurrToStr(c), k.Printed);
  }
  // A fifth decimal is refused, not rounded, and so is an amount one step above the maximum.
  // Exponents, a decimal comma, a double sign and a lone point are no currency text either.
  for (const char* t : {"", "1.23456", "922337203685477.5808", "1e3", "1,5", "--1", "."}) {
    TCurrency c;
    EXPECT_FALSE(TryStrToCurr(t, c)) << t;
  }
  // 0.00005 is half a raw step and goes to the even 0. Round does the same for whole units: 2.5
  // gives 2 and 3.5 gives 4.
  EXPECT_EQ(TCurrency::FromDouble(0.00005).Raw(), 0) << "half to even";
  EXPECT_EQ(TCurrency::FromDouble(2.5).Round(), 2);
  EXPECT_EQ(TCurrency::FromDouble(3.5).Round(), 4);
  EXPECT_THROW(TCurrency::FromDouble(1e300), EConvertError);
  // INT64_MAX / 1000 fits an integer, but scaling it by 10000 would not, so the conversion has to
  // throw.
  EXPECT_THROW(TCurrency::FromInt64(INT64_MAX / 1000), EConvertError);
}

// An unset variant converts to 0, while Null refuses the same conversion. Text that is no number
// and a double beyond the integer range throw as well.
TEST(Variant, ConversionsAndSameValue) {
  EXPECT_EQ(TVariant().AsInt64(), 0);
  EXPECT_EQ(TVariant("42").AsInt64(), 42);
  EXPECT_EQ(TVariant(2.5).AsString(), "2.5");
  EXPECT_EQ(TVariant(true).AsString(), "True");
  EXPECT_EQ(VarToStr(TVariant::Null()), "");
  EXPECT_THROW(TVariant::Null().AsInt64(), EVariantTypeCastError);
  EXPECT_THROW(TVariant("abc").AsDouble(), EVariantTypeCastError);
  EXPECT_THROW(TVariant(1e300).AsInt64(), EVariantTypeCastError);

  EXPECT_TRUE(VarSameValue(TVariant(), TVariant()));
  EXPECT_TRUE(VarSameValue(TVariant::Null(), TVariant::Null()));
  // Unset, Null and zero are three different values here, even though an unset variant reads as 0.
  EXPECT_FALSE(VarSameValue(TVariant(), TVariant::Null()));
  EXPECT_FALSE(VarSameValue(TVariant(std::int64_t{0}), TVariant()));
  // Across types the numeric value decides: the integer 3, the double 3.0 and the text "3" are the
  // same. Two texts are compared with their case.
  EXPECT_TRUE(VarSameValue(TVariant(std::int64_t{3}), TVariant(3.0)));
  EXPECT_TRUE(VarSameValue(TVariant("3"), TVariant(3.0)));
  EXPECT_TRUE(VarSameValue(TVariant(TCurrency::FromDouble(0.1)), TVariant(0.1)));
  EXPECT_FALSE(VarSameValue(TVariant("a"), TVariant("A")));
}

} // namespace

// Stands in quil, after the unnamed namespace has closed, and defines the class part of TPriced
// that the record macro declares.
QUIL_DEFINE_CLASSES(TPriced);

} // namespace quil
