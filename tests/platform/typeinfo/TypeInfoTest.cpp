/*
 * Declares small classes through the QUIL_ macros and checks what their run-time descriptions say
 * and do, then covers the class registry, multicast events and object lists. The property tests
 * write through a description found by name and read back through the plain getter, or the other
 * way round, so both paths must reach the same value. The registry is shared by the whole process:
 * TBase and TChild stay registered throughout, while other classes are added by a local
 * TClassRegistrar whose scope plays the part of a loaded library. The class descriptions are
 * defined by the macro at the end, except that of TLate, which counts how often it is built.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "platform/collections/ObjectList.h"
#include "platform/typeinfo/Record.h"

namespace quil::tinfo {

// Ordinals 0, 1 and 2 in one byte. The range checks, set bits and sizes below count on exactly
// these three members, so adding one changes many expected numbers.
QUIL_ENUM(TColour, std::uint8_t, clRed, clGreen, clBlue);
using TColours = EnumSet<TColour>;

// A marker attribute with a constant argument.
struct Tag : TCustomAttribute {
  // The empty default lets one property carry Tag{} and Tag{"second"}, which a test then tells
  // apart by text to prove their order.
  explicit Tag(std::string AText = {}) : Text(std::move(AText)) {}
  std::string Text;
};
// Has no data, as the tests ask just whether it is present.
struct ClassMark : TCustomAttribute {};

class IGreeter {
public:
  virtual ~IGreeter() = default;
};

// The defaults 7 and "none" are what a new object must report, and both properties must also be
// found through TChild's description.
class TBase : public TObject {
  QUIL_RECORD(TBase, TObject, ClassMark{});
  QUIL_PROPERTY(std::int32_t, Count, 7, Tag{"count"});
  QUIL_PROPERTY(std::string, Caption, "none");

public:
  int SetterCalls = 0;
};

// The order of the property lines is part of the test: the names are compared in this order, with
// TBase's two after them.
class TChild : public TBase, public IGreeter {
  QUIL_RECORD(TChild, TBase, Implements<IGreeter>{});
  QUIL_PROPERTY(TColour, Colour, TColour::clGreen, Tag{}, Tag{"second"});
  QUIL_PROPERTY(TColours, Colours, {TColour::clRed});
  QUIL_PROPERTY(Nullable<std::int32_t>, Limit, {});
  QUIL_PROPERTY(double, Ratio, 0.5);
  QUIL_PROPERTY(std::uint8_t, Small, 0);
  QUIL_PROPERTY_READONLY(bool, Ready, true);
  // No default is given here, as the value lives behind the hand-written accessors below.
  QUIL_PROPERTY_ACCESSORS(std::string, Computed);
  // The argument in brackets goes to the list's constructor: true makes it own its items.
  QUIL_OBJECT(TObjectList<TBase>, Items, (true));
  QUIL_OWNED(TBase, Nested);
  QUIL_OBJECT(std::vector<TColour>, ColourList, ());
  QUIL_OBJECT(std::vector<std::string>, Texts, ());

public:
  // declared after the property line on purpose
  std::string GetComputed() const { return FComputedStore; }
  // The added mark shows that a write through the property ran this setter: "x" is read back as
  // "x!".
  void SetComputed(const std::string& AValue) { FComputedStore = AValue + "!"; }

private:
  std::string FComputedStore;
};

// The pure virtual method rules out making an object, so the description exists but has no
// factory. The class is also left unregistered, which the exact-name lookup test relies on.
class TAbstract : public TObject {
  QUIL_RECORD(TAbstract, TObject);

public:
  virtual void Run() = 0;
};

// Keeps the order it is given, so that one comparison checks both which properties there are and
// how they are sorted.
std::vector<std::string> Names(const std::vector<const TPropertyInfo*>& AProps) {
  std::vector<std::string> LNames;
  for (auto p : AProps)
    LNames.push_back(p->Name());
  return LNames;
}

TEST(TypeInfo, PropertiesInDeclarationOrderOwnClassFirst) {
  const auto& LInfo = TChild::StaticClassInfo();
  EXPECT_EQ(LInfo.Name(), "TChild");
  ASSERT_EQ(LInfo.Parent(), &TBase::StaticClassInfo());
  EXPECT_EQ(Names(LInfo.Properties()),
            (std::vector<std::string>{"Colour", "Colours", "Limit", "Ratio", "Small", "Ready", "Computed", "Items",
                                      "Nested", "ColourList", "Texts", "Count", "Caption"}));
  EXPECT_EQ(TBase::StaticClassInfo().OwnProperties().size(), 2u);
  // The lookup ignores case and goes on to the parent. It must give the very object TBase holds,
  // hence the comparison of addresses.
  EXPECT_EQ(LInfo.FindProperty("caption"), TBase::StaticClassInfo().OwnProperties()[1].get());
  EXPECT_EQ(LInfo.FindProperty("Missing"), nullptr);
}

TEST(TypeInfo, AttributesKeepTheirArgumentsAndOrder) {
  const auto& LColour = *TChild::StaticClassInfo().FindProperty("Colour");
  ASSERT_EQ(LColour.Attributes().size(), 2u);
  // The cast to a reference throws if the attribute is of another type, so the type is checked
  // along with the text.
  EXPECT_EQ(dynamic_cast<const Tag&>(*LColour.Attributes()[0]).Text, "");
  EXPECT_EQ(dynamic_cast<const Tag&>(*LColour.Attributes()[1]).Text, "second");
  EXPECT_EQ(TChild::StaticClassInfo().FindProperty("Count")->GetAttribute<Tag>()->Text, "count");
  // class attributes are the class's own, not inherited
  EXPECT_TRUE(TBase::StaticClassInfo().HasAttribute<ClassMark>());
  EXPECT_FALSE(TChild::StaticClassInfo().HasAttribute<ClassMark>());
  EXPECT_TRUE(TChild::StaticClassInfo().Supports<IGreeter>());
  EXPECT_FALSE(TBase::StaticClassInfo().Supports<IGreeter>());
}

TEST(TypeInfo, TypesAndAccess) {
  TChild c;
  const auto& I = TChild::StaticClassInfo();
  EXPECT_EQ(c.GetCount(), 7);
  EXPECT_EQ(c.GetCaption(), "none");
  EXPECT_EQ(I.FindProperty("Count")->PropertyType().Kind(), TTypeKind::tkInteger);
  EXPECT_EQ(I.FindProperty("Colour")->PropertyType().Kind(), TTypeKind::tkEnumeration);
  EXPECT_EQ(I.FindProperty("Colours")->PropertyType().Kind(), TTypeKind::tkSet);
  EXPECT_EQ(I.FindProperty("Limit")->PropertyType().Kind(), TTypeKind::tkNullable);
  EXPECT_EQ(I.FindProperty("Items")->PropertyType().Kind(), TTypeKind::tkList);
  EXPECT_EQ(I.FindProperty("Nested")->PropertyType().Kind(), TTypeKind::tkClass);
  EXPECT_FALSE(I.FindProperty("Ready")->IsWritable());
  EXPECT_TRUE(I.FindProperty("Computed")->IsWritable());

  // Ordinal 2 is clBlue.
  I.FindProperty("Colour")->SetOrdinal(c, 2);
  EXPECT_EQ(c.GetColour(), TColour::clBlue);
  // Bit n stands for ordinal n, so 0b101 is bits 0 and 2: clRed and clBlue.
  I.FindProperty("Colours")->SetSetBits(c, 0b101);
  EXPECT_EQ(c.GetColours(), (TColours{TColour::clRed, TColour::clBlue}));
  // The empty default counts as null until an ordinal is stored.
  EXPECT_TRUE(I.FindProperty("Limit")->IsNull(c));
  I.FindProperty("Limit")->SetOrdinal(c, 5);
  EXPECT_EQ(c.GetLimit().Value(), 5);
  I.FindProperty("Computed")->SetString(c, "x");
  EXPECT_EQ(I.FindProperty("Computed")->GetString(c), "x!");
  I.FindProperty("Nested")->SetObject(c, std::make_unique<TBase>());
  ASSERT_NE(c.GetNested(), nullptr);
  // The reference leads to the list inside the object, not to a copy, seen through its common
  // base.
  EXPECT_EQ(I.FindProperty("Items")->Reference<TObjectListBase>(c), &c.GetItems());
  // The parameter accepts a plain TObject, so the mismatch with TBase can only be found at run
  // time. A wrong kind of value gives EInvalidOperation, a value out of range EConvertError.
  EXPECT_THROW(I.FindProperty("Nested")->SetObject(c, std::make_unique<TObject>()), EInvalidOperation);
  EXPECT_THROW(I.FindProperty("Caption")->SetOrdinal(c, 1), EInvalidOperation);
}

TEST(TypeInfo, OutOfRangeOrdinalsAreRefused) {
  TChild c;
  const auto& I = TChild::StaticClassInfo();
  // The values lie outside the limits: 0 to 2 for the enumeration, 255 for the byte, and 2 to the
  // power 40 is too large for 32 bits.
  EXPECT_THROW(I.FindProperty("Colour")->SetOrdinal(c, 3), EConvertError);
  EXPECT_THROW(I.FindProperty("Colour")->SetOrdinal(c, -1), EConvertError);
  EXPECT_THROW(I.FindProperty("Small")->SetOrdinal(c, 256), EConvertError);
  EXPECT_THROW(I.FindProperty("Count")->SetOrdinal(c, std::int64_t{1} << 40), EConvertError);
  // A refused write leaves the default in place.
  EXPECT_EQ(c.GetColour(), TColour::clGreen);
}

TEST(TypeInfo, ListsOfSimpleValues) {
  TChild c;
  const auto& p = *TChild::StaticClassInfo().FindProperty("ColourList");
  // The cast is unchecked and holds because the property is a vector, which is described as a
  // list.
  const auto& LList = static_cast<const TListInfo&>(p.PropertyType());
  ASSERT_FALSE(LList.IsObjectList());
  const auto& A = *LList.ValueAccess();
  // The address has lost its type, so it may be used only with the access object of this same list
  // type.
  void* v = p.Reference<void>(c);
  A.AddOrdinal(v, 2);
  A.AddOrdinal(v, 0);
  EXPECT_THROW(A.AddOrdinal(v, 7), EConvertError);
  EXPECT_THROW(A.AddString(v, "x"), EInvalidOperation);
  // Neither refused call left an element behind: the list holds just ordinals 2 and 0, in the
  // order added.
  EXPECT_EQ(c.GetColourList(), (std::vector<TColour>{TColour::clBlue, TColour::clRed}));
  EXPECT_EQ(A.GetOrdinal(v, 0), 2);
  const auto& t = *TChild::StaticClassInfo().FindProperty("Texts");
  static_cast<const TListInfo&>(t.PropertyType()).ValueAccess()->AddString(t.Reference<void>(c), "a");
  EXPECT_EQ(c.GetTexts().size(), 1u);
}

TEST(TypeInfo, EnumDescriptions) {
  const auto& E = QuilEnumInfo(TColour{});
  EXPECT_EQ(E.Name(), "TColour");
  EXPECT_EQ(E.Identifiers(), (std::vector<std::string>{"clRed", "clGreen", "clBlue"}));
  // The highest ordinal, not the number of members, which is 3.
  EXPECT_EQ(E.MaxValue(), 2);
  EXPECT_EQ(E.StorageSize(), 1);
  // Identifiers are matched without regard to case, and an unknown one gives an empty result,
  // whereas an ordinal without a name throws.
  EXPECT_EQ(E.OrdinalOf("CLBLUE"), 2);
  EXPECT_FALSE(E.OrdinalOf("clPink").has_value());
  EXPECT_THROW(E.NameOf(3), EArgumentOutOfRangeException);
  EXPECT_EQ(BooleanTypeInfo().NameOf(1), "True");
}

TEST(TypeInfo, SetsUseTheDelphiBitNumbering) {
  TColours s{TColour::clGreen};
  // clGreen has ordinal 1, so its bit is 1 << 1 = 2. Adding clBlue, 1 << 2 = 4, gives 6.
  EXPECT_EQ(s.ToBits(), 2u);
  s.Include(TColour::clBlue);
  EXPECT_EQ(s.ToBits(), 6u);
  EXPECT_EQ(TColours::FromBits(0xFF).ToBits(), 7u); // bits without a member are dropped
  EXPECT_EQ(TColours::All().Count(), 3u);
  EXPECT_EQ(TColours::StorageSize, 1u);
  std::vector<TColour> LOrder;
  // The visit follows the ordinals, not the order in which the members were listed.
  TColours{TColour::clBlue, TColour::clRed}.ForEach([&](TColour c) { LOrder.push_back(c); });
  EXPECT_EQ(LOrder, (std::vector<TColour>{TColour::clRed, TColour::clBlue}));
}

TEST(TypeInfo, FactoriesAreTheVirtualConstructor) {
  // The object comes back through a base pointer, yet must know its real class.
  auto o = TChild::StaticClassInfo().Create();
  EXPECT_EQ(o->ClassName(), "TChild");
  EXPECT_TRUE(o->InheritsFrom<TBase>());
  EXPECT_FALSE(TAbstract::StaticClassInfo().CanCreate());
  EXPECT_THROW(TAbstract::StaticClassInfo().Create(), ENotSupportedException);
}

TEST(TypeInfo, CopyAndCompareDeclaredFields) {
  TChild a, b;
  a.SetColour(TColour::clBlue);
  a.SetRatio(2.5);
  EXPECT_FALSE(b.DeclaredFieldsEqual(a));
  // Copies from the argument into the object it is called on: b takes over a's ratio of 2.5.
  b.AssignDeclaredFields(a);
  EXPECT_TRUE(b.DeclaredFieldsEqual(a));
  EXPECT_EQ(b.GetRatio(), 2.5);
}

// Enumerations behind hand-written accessors: the property reaches them through the getter
// and setter, never a field.
class TShade : public TObject {
  QUIL_RECORD(TShade, TObject);
  QUIL_PROPERTY_ACCESSORS(TColour, Tint);
  QUIL_PROPERTY_GETTER(TColour, Fixed);

public:
  TColour GetTint() const { return FTint; }
  void SetTint(TColour AValue) {
    // Counted so that the test can show a refused ordinal is stopped before the setter runs.
    ++SetterCalls;
    FTint = AValue;
  }
  TColour GetFixed() const { return TColour::clBlue; }
  int SetterCalls = 0;

private:
  TColour FTint = TColour::clRed;
};

TEST(TypeInfo, EnumerationsThroughHandWrittenAccessors) {
  TShade a, b;
  const auto& I = TShade::StaticClassInfo();
  const auto& LTint = *I.FindProperty("Tint");
  EXPECT_EQ(LTint.GetOrdinal(a), 0);
  LTint.SetOrdinal(a, 2);
  EXPECT_EQ(a.GetTint(), TColour::clBlue);
  EXPECT_EQ(a.SetterCalls, 1);
  EXPECT_THROW(LTint.SetOrdinal(a, 3), EConvertError);
  EXPECT_EQ(a.SetterCalls, 1);
  EXPECT_FALSE(LTint.Accessor().HasField());
  // Without a field the values are compared through the getter: a is clBlue and b still clRed, so
  // they differ until b is set too.
  EXPECT_FALSE(LTint.Accessor().FieldEquals(a, b));
  b.SetTint(TColour::clBlue);
  EXPECT_TRUE(LTint.Accessor().FieldEquals(a, b));

  const auto& LFixed = *I.FindProperty("Fixed");
  EXPECT_FALSE(LFixed.IsWritable());
  EXPECT_EQ(LFixed.GetOrdinal(a), 2);
  // Ordinal 1 is in range, so it is the missing setter that causes the refusal.
  EXPECT_THROW(LFixed.SetOrdinal(a, 1), EInvalidOperation);
}

QUIL_REGISTER_CLASSES(TBase, TChild);

TEST(ClassRegistry, FindsRegisteredClassesByExactName) {
  EXPECT_EQ(FindClass("TChild"), &TChild::StaticClassInfo());
  // Class names are matched with their case, unlike property names and enumeration identifiers.
  EXPECT_EQ(FindClass("tchild"), nullptr);
  EXPECT_EQ(FindClass("TAbstract"), nullptr);
  // the same class twice is harmless
  EXPECT_NO_THROW(TClassRegistry::Instance().Register(TChild::StaticClassInfo()));
}

namespace one {
// Shares its unqualified name with the class in namespace two, which makes the two collide in the
// registry.
class TTwin : public TObject {
  QUIL_CLASS(TTwin, TObject);
};
} // namespace one
namespace two {
class TTwin : public TObject {
  QUIL_CLASS(TTwin, TObject);
};
} // namespace two

TEST(ClassRegistry, ARegistrationErrorSurfacesAtTheFirstLookupAndUnloadingUnregisters) {
  {
    // a library's registrations: linking them cannot fail, running them can
    TClassRegistrar LLibrary([](TClassRegistrar& R) { R.Add<one::TTwin, two::TTwin>(); });
    // The lookup runs the waiting registrations first. one::TTwin goes in, two::TTwin finds the
    // name taken, and the error comes out of this call.
    EXPECT_THROW(FindClass("TTwin"), EListError);
    // The error is reported once, and the class added before it stays registered.
    EXPECT_EQ(FindClass("TTwin"), &one::TTwin::StaticClassInfo());
  } // the library unloads
  EXPECT_EQ(FindClass("TTwin"), nullptr);
  EXPECT_EQ(FindClass("TChild"), &TChild::StaticClassInfo());
}

// Counts its descriptions: a registered class is described when it is first looked up.
std::atomic<int> GLateDescriptions{0};
class TLate : public TObject {
  QUIL_CLASS(TLate, TObject);
};
// Written by hand to count the calls, so TLate must stay out of the QUIL_DEFINE_CLASSES list at
// the end.
TObjectFactory TLate::QuilDefine(TClassBuilder& ABuilder) {
  ++GLateDescriptions;
  return rec::DefineClass<TLate>(ABuilder);
}

TEST(ClassRegistry, AClassIsDescribedAtItsFirstLookupNotAtItsRegistration) {
  {
    const int before = GLateDescriptions;
    TClassRegistrar LLibrary([](TClassRegistrar& R) { R.Add<TLate, TChild>(); });
    // Runs the registrations without looking anything up, so a description made by registering
    // alone would show in the counter.
    TClassRegistrar::RegisterPending();
    EXPECT_EQ(GLateDescriptions, before);
    EXPECT_EQ(FindClass("TLate"), &TLate::StaticClassInfo());
    EXPECT_EQ(FindClass("TLate"), &TLate::StaticClassInfo());
    // The description is kept once made, so two lookups add at most one, even if the test is
    // repeated in one process.
    EXPECT_LE(GLateDescriptions, 1);
    // another library's registration of the same class changes nothing
    EXPECT_EQ(FindClass("TChild"), &TChild::StaticClassInfo());
  }
  EXPECT_EQ(FindClass("TLate"), nullptr);
  // TChild was also registered at file level, and the end of one registration must not take away
  // the other.
  EXPECT_EQ(FindClass("TChild"), &TChild::StaticClassInfo());
}

TEST(Events, SubscriptionsRemoveTheirHandler) {
  TMulticastEvent<int> e;
  std::vector<int> LSeen;
  auto s1 = e.Subscribe([&](int v) { LSeen.push_back(v); });
  {
    // This subscription ends with the block, so the first call reaches both handlers (1 and 10)
    // and the second just the first one (2).
    auto s2 = e.Subscribe([&](int v) { LSeen.push_back(v * 10); });
    e.Invoke(1);
  }
  e.Invoke(2);
  EXPECT_EQ(LSeen, (std::vector<int>{1, 10, 2}));
  EXPECT_TRUE(e.CanInvoke());
  s1.Unsubscribe();
  EXPECT_FALSE(e.CanInvoke());
}

TEST(Events, AHandlerMayRemoveAnotherWhileRunning) {
  TMulticastEvent<> e;
  int LSecond = 0;
  // Declared before the first handler, which captures it by reference and uses it only once Invoke
  // runs.
  TSubscription s2;
  auto s1 = e.Subscribe([&] { s2.Unsubscribe(); });
  s2 = e.Subscribe([&] { ++LSecond; });
  e.Invoke();
  // Handlers run in the order of subscription, so the second was removed before its turn and must
  // be skipped in the same call.
  EXPECT_EQ(LSecond, 0);
}

// The first subscribers make the event's state: two at once must both end up in one state.
TEST(Events, FirstSubscribersOnTwoThreadsAtOnceBothStay) {
  // The clash depends on timing, so it is tried many times, each with a new event that has no
  // state yet.
  for (int round = 0; round < 200; ++round) {
    TMulticastEvent<int> e;
    std::atomic<int> LSum{0};
    std::latch LStart(2);
    TSubscription s1, s2;
    std::thread t1([&] {
      LStart.arrive_and_wait();
      s1 = e.Subscribe([&](int v) { LSum += v; });
    });
    std::thread t2([&] {
      LStart.arrive_and_wait();
      s2 = e.Subscribe([&](int v) { LSum += 10 * v; });
    });
    t1.join();
    t2.join();
    ASSERT_EQ(e.Count(), 2u);
    e.Invoke(1);
    // 1 from the first handler and 10 from the second. With the first gone, the next call adds 10
    // more, giving 21.
    ASSERT_EQ(LSum.load(), 11);
    s1.Unsubscribe();
    e.Invoke(1);
    ASSERT_EQ(LSum.load(), 21);
  }
}

TEST(ObjectList, OwnershipAndEvents) {
  TObjectList<TBase> LList(true);
  std::vector<TCollectionChangedAction> LActions;
  auto s = LList.OnChanged().Subscribe(
      [&](TObjectListBase&, TObject*, TCollectionChangedAction a) { LActions.push_back(a); });
  LList.Emplace();
  TBase& b = LList.Emplace();
  // Extracting hands the object to the caller alive, while Delete below destroys the one left at
  // index 0. The list reports the two as different actions.
  auto LOut = LList.Extract(&b);
  ASSERT_EQ(LOut.get(), &b);
  LList.Delete(0);
  EXPECT_EQ(LActions, (std::vector<TCollectionChangedAction>{
                          TCollectionChangedAction::caAdded, TCollectionChangedAction::caAdded,
                          TCollectionChangedAction::caExtracted, TCollectionChangedAction::caRemoved}));
  EXPECT_THROW(LList.AddObject(std::make_unique<TObject>()), EListError);
  TObjectList<TBase> LRefs(false);
  // A list that does not own its items refuses an owning pointer. It takes the plain one, and LOut
  // goes on owning the object and outlives the list.
  EXPECT_THROW(LRefs.Add(std::make_unique<TBase>()), EListError);
  LRefs.Add(LOut.get());
  EXPECT_EQ(LRefs.Count(), 1u);
}

} // namespace quil::tinfo

QUIL_DEFINE_CLASSES(quil::tinfo::TBase, quil::tinfo::TChild, quil::tinfo::TAbstract, quil::tinfo::one::TTwin,
                    quil::tinfo::two::TTwin, quil::tinfo::TShade);
