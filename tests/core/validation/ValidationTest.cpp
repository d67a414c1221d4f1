/*
 * Covers the checks that can be attached to properties, the service locator, and the providers and
 * savers. A table runs each check against typed values, then a small validator applies the same
 * checks to a record by way of its class information. The locator tests share registries that
 * outlive a single test and are emptied after each one. Savers and providers are driven through
 * subclasses whose result can be set, to see which events are sent on success, on an error code
 * and on an exception.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/data/QuilData.h"
#include "core/validation/BulkModificationSelection.h"
#include "core/validation/Providers.h"
#include "core/validation/ServiceLocator.h"
#include "core/validation/ValidationAttributes.h"

namespace quil {
namespace {

using V = TTypedValue;

// One row: a value given to a check, with the full answer expected. A passing row expects code 0
// and an empty message. Several rows share one check object, which works as IsValid is called on a
// const object.
struct TCheckCase {
  const char* Name;
  std::shared_ptr<const CustomValidationAttribute> Check;
  TTypedValue Value;
  bool Passes;
  std::int32_t Code;
  const char* Message;
};

std::vector<TCheckCase> CheckCases() {
  // Zero is a value, so 0, 0.0 and the date 0.0 pass. Blanks, a null variant, an empty array, a
  // null object and an unset value fail. NoDateTime counts as missing only when the value is typed
  // as a date; the same number as a float passes.
  auto LMandatory = std::make_shared<Mandatory>();
  // A number is measured by its text: 123456 has six characters and fails. The five umlauts take
  // ten bytes in UTF-8 but five UTF-16 units, so they pass.
  auto LMax5 = std::make_shared<MaxLength>(5);
  auto LMin3 = std::make_shared<MinLength>(3);
  // Both bounds belong to the range. A text is refused even if it reads "5", while an ordinal may
  // be tested against float bounds, as 1 is between 0.5 and 1.5.
  auto LRange = std::make_shared<InRange>(1, 10);
  auto LFloatRange = std::make_shared<InRange>(0.5, 1.5);
  // Dates are day numbers with the time as the fraction: 45000.0 is midnight of 2023-03-15, which
  // is how the message prints it, and 45000.5 is noon of that day.
  auto LDateRange = std::make_shared<InRange>(V::DateTime(45000.0), V::DateTime(45001.0));
  auto LNoBackslash = std::make_shared<NotAllowedSubString>("\\");
  // The search respects case: "xABCx" passes and "xabcx" does not.
  auto LNoAbc = std::make_shared<NotAllowedSubString>("abc");
  const char* LRequired = "A value is required.";
  return {
      {"MandatoryText", LMandatory, V::String("x"), true, 0, ""},
      {"MandatoryBlanks", LMandatory, V::String("   "), false, 1, LRequired},
      {"MandatoryNoDate", LMandatory, V::DateTime(NoDateTime), false, 1, LRequired},
      {"MandatoryDate", LMandatory, V::DateTime(0.0), true, 0, ""},
      {"MandatoryFloatZero", LMandatory, V::Float(0.0), true, 0, ""},
      {"MandatoryFloatNoDateValue", LMandatory, V::Float(NoDateTime), true, 0, ""},
      {"MandatoryIntegerZero", LMandatory, V::Ordinal(0), true, 0, ""},
      {"MandatoryNullVariant", LMandatory, V::NullVariant(), false, 1, LRequired},
      {"MandatoryEmptyArray", LMandatory, V::Array(0), false, 1, LRequired},
      {"MandatoryArray", LMandatory, V::Array(2), true, 0, ""},
      {"MandatoryNoObject", LMandatory, V::Object(nullptr), false, 1, LRequired},
      {"MandatoryNothing", LMandatory, V(), false, 1, LRequired},
      {"MaxLengthFive", LMax5, V::String("abcde"), true, 0, ""},
      {"MaxLengthSix", LMax5, V::String("abcdef"), false, 2, "The text must not be longer than 5 characters."},
      // lengths count UTF-16 units, not bytes
      {"MaxLengthUmlauts", LMax5, V::String("\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6"), true, 0, ""},
      {"MaxLengthOfNumber", LMax5, V::Ordinal(123456), false, 2, "The text must not be longer than 5 characters."},
      {"MinLengthThree", LMin3, V::String("abc"), true, 0, ""},
      {"MinLengthTwo", LMin3, V::String("ab"), false, 3, "The text must be at least 3 characters long."},
      {"InRangeLow", LRange, V::Ordinal(1), true, 0, ""},
      {"InRangeHigh", LRange, V::Ordinal(10), true, 0, ""},
      {"InRangeAbove", LRange, V::Ordinal(11), false, 4, "The value must lie between 1 and 10."},
      {"InRangeBelow", LRange, V::Ordinal(-3), false, 4, "The value must lie between 1 and 10."},
      {"InRangeText", LRange, V::String("5"), false, 4, "The value must lie between 1 and 10."},
      {"InRangeFloat", LFloatRange, V::Float(1.5), true, 0, ""},
      {"InRangeFloatOrdinal", LFloatRange, V::Ordinal(1), true, 0, ""},
      {"InRangeFloatAbove", LFloatRange, V::Float(1.51), false, 4, "The value must lie between 0.5 and 1.5."},
      {"InRangeDate", LDateRange, V::DateTime(45000.5), true, 0, ""},
      {"InRangeDateAfter", LDateRange, V::DateTime(45001.25), false, 4,
       "The value must lie between 2023-03-15 00:00:00 and 2023-03-16 00:00:00."},
      {"SubStringBackslash", LNoBackslash, V::String("a\\b"), false, 5, "The text must not contain \"\\\"."},
      {"SubStringAbsent", LNoBackslash, V::String("a/b"), true, 0, ""},
      {"SubStringOtherCase", LNoAbc, V::String("xABCx"), true, 0, ""},
      {"SubStringSameCase", LNoAbc, V::String("xabcx"), false, 5, "The text must not contain \"abc\"."},
  };
}

class ValidationCheckTest : public testing::TestWithParam<TCheckCase> {};

TEST_P(ValidationCheckTest, AnswersWithCodeAndMessage) {
  const TCheckCase& c = GetParam();
  // Begins with leftovers in all three fields, so a check that passes must also reset the result
  // rather than leave it untouched.
  TValidationResult LResult{TValidationType::vtWarning, 99, "stale"};
  EXPECT_EQ(c.Check->IsValid(c.Value, LResult), c.Passes);
  EXPECT_EQ(LResult.ValidationType, c.Passes ? TValidationType::vtValid : TValidationType::vtError);
  EXPECT_EQ(LResult.MessageCode, c.Code);
  EXPECT_EQ(LResult.ValidationMessage, c.Message);
}

// The row's name becomes part of the test name, so it must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ValidationCheckTest, testing::ValuesIn(CheckCases()),
                         [](const testing::TestParamInfo<TCheckCase>& AInfo) { return std::string(AInfo.param.Name); });

class TValidatedRecord : public TQuilData {
  QUIL_RECORD(TValidatedRecord, TQuilData);
  // The order of the checks is the order in which failures are reported, and the expected codes
  // below depend on it.
  QUIL_PROPERTY(std::string, Caption, {}, Mandatory{}, MaxLength{8}, NotAllowedSubString{"\\"});
  QUIL_PROPERTY(int, Priority, 0, InRange{1, 5});
  // Nullable keeps "no value" apart from 0, so Mandatory can fail on an int here.
  QUIL_PROPERTY(Nullable<int>, Limit, {}, Mandatory{});
};

// What a validator does: every check of every property against the property's current value.
std::vector<TValidationResult> Validate(const TObject& AObject) {
  std::vector<TValidationResult> LFailed;
  // Attributes may be of other kinds too; the cast passes over those that are no checks.
  for (const TPropertyInfo* LProperty : AObject.ClassInfo().Properties())
    for (const auto& LAttribute : LProperty->Attributes())
      if (auto LCheck = dynamic_cast<const CustomValidationAttribute*>(LAttribute.get())) {
        TValidationResult LResult;
        if (!LCheck->IsValid(TTypedValue::OfProperty(*LProperty, AObject), LResult))
          LFailed.push_back(LResult);
      }
  return LFailed;
}

TEST(ValidationAttributes, CheckTheDeclaredPropertiesOfARecord) {
  TValidatedRecord LRecord;
  // Too long for 8 characters and with a backslash inside, so one property gives two failures,
  // codes 2 and 5. Priority 7 lies above 5 and adds code 4, the unset Limit adds code 1.
  LRecord.SetCaption("a\\very long caption");
  LRecord.SetPriority(7);
  const auto LFailed = Validate(LRecord);
  std::vector<std::int32_t> LCodes;
  for (const auto& r : LFailed)
    LCodes.push_back(r.MessageCode);
  EXPECT_EQ(LCodes, (std::vector<std::int32_t>{2, 5, 4, 1}));

  LRecord.SetCaption("fine");
  LRecord.SetPriority(5);
  // Zero is a set value and satisfies Mandatory.
  LRecord.SetLimit(0);
  EXPECT_TRUE(Validate(LRecord).empty());
}

TEST(ValidationResult, MergeJoinsMessagesWithCrLf) {
  EXPECT_EQ(MergeValidationMessages({}), "");
  const std::vector<TValidationResult> LResults{{TValidationType::vtError, 1, "A"}, {TValidationType::vtError, 2, "B"}};
  // The line break stands between messages, not after the last one.
  EXPECT_EQ(MergeValidationMessages(LResults), "A\r\nB");
}

// ---- service locator ----

class IGreeter {
public:
  virtual ~IGreeter() = default;
  virtual std::string Greet() const = 0;
};
class TGreeter : public IGreeter {
public:
  explicit TGreeter(std::string AText) : FText(std::move(AText)) {}
  std::string Greet() const override { return FText; }

private:
  std::string FText;
};
std::function<std::shared_ptr<IGreeter>()> Greeter(const std::string& AText) {
  // The text is captured by copy because the factory is kept by the registry and called after the
  // argument is gone.
  return [AText] { return std::make_shared<TGreeter>(AText); };
}

// Each locator passes itself as the template argument, so each gets a base class, and with it a
// registry, of its own.
class TFirstLocator : public TServiceLocatorOf<TFirstLocator> {};
class TSecondLocator : public TServiceLocatorOf<TSecondLocator> {};

class ServiceLocatorTest : public testing::Test {
protected:
  // The registries are static and would carry over into the next test, where registering the same
  // type and name again would be refused.
  void TearDown() override {
    TFirstLocator::UnregisterAllServices();
    TSecondLocator::UnregisterAllServices();
  }
};

TEST_F(ServiceLocatorTest, SecondRegistrationOfTypeAndNameKeepsTheFirst) {
  EXPECT_TRUE(TFirstLocator::RegisterService<IGreeter>("hello", Greeter("first")));
  EXPECT_FALSE(TFirstLocator::RegisterService<IGreeter>("hello", Greeter("second")));
  EXPECT_EQ(TFirstLocator::GetService<IGreeter>("hello")->Greet(), "first");
  // names are compared exactly
  EXPECT_TRUE(TFirstLocator::RegisterService<IGreeter>("HELLO", Greeter("upper")));
  // A registration without a name is an entry of its own, found by GetService without an argument.
  EXPECT_TRUE(TFirstLocator::RegisterService<IGreeter>({}, Greeter("unnamed")));
  EXPECT_EQ(TFirstLocator::GetService<IGreeter>()->Greet(), "unnamed");
  EXPECT_EQ(TFirstLocator::GetServiceCount(), 3);
  // An entry reads as type, bar, name. The order is by character code: the empty name first, then
  // upper case before lower case.
  EXPECT_EQ(
      TFirstLocator::GetServicesNames(),
      (std::vector<std::string>{"quil::(anonymous namespace)::IGreeter|", "quil::(anonymous namespace)::IGreeter|HELLO",
                                "quil::(anonymous namespace)::IGreeter|hello"}));
}

TEST_F(ServiceLocatorTest, LocatorClassesKeepSeparateRegistries) {
  ASSERT_TRUE(TFirstLocator::RegisterService<IGreeter>("x", Greeter("first")));
  ASSERT_TRUE(TSecondLocator::RegisterService<IGreeter>("x", Greeter("second")));
  TFirstLocator::UnregisterAllServices();
  EXPECT_FALSE(TFirstLocator::ContainsService(typeid(IGreeter), "x"));
  EXPECT_EQ(TFirstLocator::GetServiceCount(), 0);
  EXPECT_EQ(TSecondLocator::GetService<IGreeter>("x")->Greet(), "second");
  // True means that an entry was removed; the repeated call finds none and answers false.
  EXPECT_TRUE(TSecondLocator::UnregisterService(typeid(IGreeter), "x"));
  EXPECT_FALSE(TSecondLocator::UnregisterService(typeid(IGreeter), "x"));
}

TEST_F(ServiceLocatorTest, MissingServiceRaisesOrAnswersFalse) {
  // Starts with a value to show that a failed lookup empties the result instead of leaving the old
  // content there.
  std::any LInstance = 5;
  EXPECT_FALSE(TFirstLocator::TryGetService(typeid(IGreeter), "none", LInstance));
  EXPECT_FALSE(LInstance.has_value());
  try {
    TFirstLocator::GetService(typeid(IGreeter), "none");
    FAIL() << "no exception";
  } catch (const EServiceLocator& E) {
    EXPECT_EQ(E.Message(), "No Service found for class quil::(anonymous namespace)::IGreeter and name none");
  }
}

// ---- providers and savers ----

class TSavedItem : public TQuilData {
  QUIL_RECORD(TSavedItem, TQuilData);
};

class TTestSaver : public TCustomItemSaver<TSavedItem> {
public:
  // Compared with Saved, which counts over the life of the saver and not per call. The default -1
  // is never reached, so no save fails.
  std::int32_t FailOn = -1; // position of the item whose save fails
  bool Raise = false;
  int Saved = 0;
  std::vector<std::string> Events;
  // Both handlers write to Events through this, so Events is declared before them and the saver
  // must stay at its address.
  TSubscription S1 = FAfterSaveItem.Subscribe([this](TSavedItem& AItem) { Events.push_back("item " + AItem.GetID()); });
  TSubscription S2 = FAfterSave.Subscribe([this](TObject*) { Events.push_back("saved"); });

protected:
  // 0 means success. A failure leaves Saved unchanged, so the next attempt meets the same position
  // and fails again until FailOn is changed.
  std::int32_t InternalSaveItem(TSavedItem&) override {
    if (Saved == FailOn) {
      if (Raise)
        throw EInvalidOperation("store gone");
      return 17;
    }
    ++Saved;
    return 0;
  }
};

struct TThreeItems {
  TSavedItem A, B, C;
  // Points at this object's own members; a copy would still point at the original's.
  std::vector<TSavedItem*> All{&A, &B, &C};
  TThreeItems() {
    A.SetID("a");
    B.SetID("b");
    C.SetID("c");
  }
};

TEST(ItemSaver, SaveItemsAnnouncesEachItemAndTheSaveOnce) {
  TThreeItems LItems;
  TTestSaver LSaver;
  EXPECT_EQ(LSaver.SaveItems(LItems.All), 0);
  // The general event comes once, after the events of the single items, however many there are.
  EXPECT_EQ(LSaver.Events, (std::vector<std::string>{"item a", "item b", "item c", "saved"}));
  LSaver.Events.clear();
  EXPECT_EQ(LSaver.SaveItem(LItems.A), 0);
  EXPECT_EQ(LSaver.Events, (std::vector<std::string>{"item a", "saved"}));
}

TEST(ItemSaver, FailedSaveAnswersItsCodeWithoutEvents) {
  TThreeItems LItems;
  TTestSaver LSaver;
  LSaver.FailOn = 1;
  // The first item was stored before the second failed, yet not even that one is announced: the
  // events wait for the whole list to succeed.
  EXPECT_EQ(LSaver.SaveItems(LItems.All), 17);
  EXPECT_EQ(LSaver.Saved, 1);
  EXPECT_TRUE(LSaver.Events.empty());
  // Saved is still 1, equal to FailOn, so the single save fails as well.
  EXPECT_EQ(LSaver.SaveItem(LItems.B), 17);
  EXPECT_TRUE(LSaver.Events.empty());
}

TEST(ItemSaver, EventsComeBackWhenSavingRaises) {
  TThreeItems LItems;
  TTestSaver LSaver;
  LSaver.FailOn = 1;
  LSaver.Raise = true;
  EXPECT_THROW((void)LSaver.SaveItems(LItems.All), EInvalidOperation);
  // An exception must not leave the events switched off, or later saves would go through
  // unannounced. The save of the third item below proves that they arrive again, without leftovers
  // from the failed run.
  EXPECT_TRUE(LSaver.GetAfterSave().Enabled());
  EXPECT_TRUE(LSaver.GetAfterSaveItem().Enabled());
  EXPECT_TRUE(LSaver.Events.empty());
  LSaver.Raise = false;
  LSaver.FailOn = -1;
  EXPECT_EQ(LSaver.SaveItem(LItems.C), 0);
  EXPECT_EQ(LSaver.Events, (std::vector<std::string>{"item c", "saved"}));
}

class TTestProvider : public TCustomListProvider<TSavedItem> {
public:
  TTestProvider() : TCustomListProvider(true) {}
  std::int32_t Result = 0;

protected:
  std::int32_t InternalLoadData() override {
    // Adds a record whatever Result says, so a failed load leaves its item behind too.
    GetItemList().Emplace();
    return Result;
  }
};

TEST(ListProvider, LoadDataReportsSuccessToTheAfterLoadHandlers) {
  TTestProvider LProvider;
  std::vector<std::string> LEvents;
  auto S1 = LProvider.GetOnBeforeLoad().Subscribe([&](TObject* ASender) {
    EXPECT_EQ(ASender, &LProvider);
    LEvents.push_back("before");
  });
  // The flag is derived from the result of the load: 0 gives true, 3 gives false. The event is
  // sent in both cases.
  auto S2 = LProvider.GetOnAfterLoad().Subscribe([&](TObject*, bool AOk) { LEvents.push_back(AOk ? "ok" : "failed"); });
  EXPECT_EQ(LProvider.LoadData(), 0);
  LProvider.Result = 3;
  EXPECT_EQ(LProvider.LoadData(), 3);
  EXPECT_EQ(LEvents, (std::vector<std::string>{"before", "ok", "before", "failed"}));
  // Two loads, two items: LoadData does not empty the list before it loads again.
  EXPECT_EQ(LProvider.GetItemList().Count(), 2u);
  EXPECT_TRUE(LProvider.GetItemList().OwnsObjects());
  EXPECT_EQ(&LProvider.GetItemClass(), &TSavedItem::StaticClassInfo());
}

TEST(BulkModificationSelection, PublishesItsProperties) {
  TPropertyBulkModificationSelection LSelection;
  LSelection.SetActive(true);
  LSelection.SetPropertyName("Caption");
  ASSERT_NE(LSelection.ClassInfo().FindProperty("PropertyName"), nullptr);
  // Reads the flag by name through the class information, where a true boolean has the ordinal 1.
  EXPECT_EQ(LSelection.ClassInfo().FindProperty("Active")->GetOrdinal(LSelection), 1);
}

} // namespace

QUIL_DEFINE_CLASSES(TValidatedRecord, TSavedItem);

} // namespace quil
