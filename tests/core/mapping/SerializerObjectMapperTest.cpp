/*
 * Runs objects through TSerializerObjectMapper and its variants, to XML and back, and checks the
 * text, the restored state and the failures. Fill gives a TSample distinct values, MapperXml
 * writes it, FromXml reads text into an object, and ExpectSameState compares two samples.
 * Hand-written documents cover input the mapper does not write itself, such as older notations,
 * changed order and bad values. The last tests deal with what outlives a single call: mappings
 * shared by class and thread, addresses that are used again, and items that call the mapper from
 * their own Serialize and Deserialize.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <thread>

#include "core/data/QuilExceptions.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "platform/rtl/DateUtils.h"
#include "tests/core/mapping/MappingFixtures.h"

namespace quil::test {

// A reader creates objects from the class names it meets in a document, such as a
// TSampleSpecialPart in a list of TSamplePart.
QUIL_REGISTER_CLASSES(TSampleSpecialPart, TSampleAddress, TSample);

namespace {

std::unique_ptr<TSamplePart> NewPart(std::string AId, TElementAction AAction = TElementAction::eaNone) {
  auto LPart = std::make_unique<TSamplePart>();
  LPart->SetPartId(std::move(AId));
  // Comes after the id is set, so the requested state stands whatever the setter did to it.
  LPart->ForceAction(AAction);
  return LPart;
}

// Picks values that break easily on the way through text, and none that equals the default of its
// property, so a value lost in transit shows up in the comparison.
void Fill(TSample& s) {
  // Markup characters and both kinds of quotes must be escaped and restored.
  s.SetCaption("a<b & \"c\" 'd'");
  s.SetCount(-42);
  // Above the signed 32-bit maximum of 2147483647, so it is written as 4000000000 - 4294967296 =
  // -294967296 and must turn back on reading.
  s.SetFlags(4000000000u);
  s.SetBig(-9000000000000LL);
  s.SetEnabled(true);
  s.SetRatio(0.1);
  s.SetCreated(EncodeDateTime(2024, 5, 17, 13, 45, 7, 123));
  // 22 of 24 hours, which is 0.91666... and has no exact decimal form.
  s.SetStartTime(EncodeTime(22, 0, 0, 0));
  s.SetColor(TSampleColor::scBlue);
  s.SetColors({TSampleColor::scRed, TSampleColor::scBlue});
  s.SetLimit(5);
  s.SetRenamed("renamed");
  s.SetKeptName("kept");
  s.GetLines().Add("first");
  s.GetLines().Add("second");
  const std::uint8_t LBytes[] = {1, 2, 0xFF};
  s.GetData().Write(LBytes, 3);
  s.GetParts().Add(NewPart("A"));
  auto LSpecial = std::make_unique<TSampleSpecialPart>();
  LSpecial->SetPartId("B");
  // The weight is set before the move, because the list hands items back as TSamplePart and
  // LSpecial is empty afterwards.
  LSpecial->SetWeight(2.5);
  s.GetParts().Add(std::move(LSpecial));
  s.GetPorts() = {80, 443};
  s.GetPalette() = {TSampleColor::scGreen};
  auto LAddress = std::make_unique<TSampleAddress>();
  LAddress->SetStreet("Main");
  LAddress->SetNumber(7);
  s.SetAddress(std::move(LAddress));
  s.GetStatus().SetState("running");
  s.GetStatus().SetProgress(60);
  // Last, so that none of the setters above can alter the state being tested.
  s.ForceAction(TElementAction::eaEdit);
}

// Leaves out what does not travel, such as DbOnly and Unmapped, and also the weight of special
// parts, which callers check themselves.
void ExpectSameState(const TSample& a, const TSample& b) {
  EXPECT_EQ(a.GetCaption(), b.GetCaption());
  EXPECT_EQ(a.GetCount(), b.GetCount());
  EXPECT_EQ(a.GetFlags(), b.GetFlags());
  EXPECT_EQ(a.GetBig(), b.GetBig());
  EXPECT_EQ(a.GetEnabled(), b.GetEnabled());
  EXPECT_DOUBLE_EQ(a.GetRatio(), b.GetRatio());
  // A day is 1, so a millisecond is about 1.16e-8. The tolerance lies just below that: rounding
  // passes, a lost millisecond does not.
  EXPECT_NEAR(a.GetCreated(), b.GetCreated(), 1e-8);
  EXPECT_NEAR(a.GetStartTime(), b.GetStartTime(), 1e-12);
  EXPECT_EQ(a.GetColor(), b.GetColor());
  EXPECT_EQ(a.GetColors(), b.GetColors());
  EXPECT_EQ(a.GetLimit(), b.GetLimit());
  EXPECT_EQ(a.GetRenamed(), b.GetRenamed());
  EXPECT_EQ(a.GetKeptName(), b.GetKeptName());
  EXPECT_EQ(a.GetLines().GetText(), b.GetLines().GetText());
  EXPECT_EQ(a.GetData().Bytes(), b.GetData().Bytes());
  // A failed assert leaves only this helper, not the calling test. It is needed because the loop
  // indexes both lists with one counter.
  ASSERT_EQ(a.GetParts().Count(), b.GetParts().Count());
  for (std::size_t i = 0; i < a.GetParts().Count(); ++i) {
    EXPECT_EQ(a.GetParts()[i]->ClassName(), b.GetParts()[i]->ClassName());
    EXPECT_EQ(a.GetParts()[i]->GetPartId(), b.GetParts()[i]->GetPartId());
  }
  EXPECT_EQ(a.GetPorts(), b.GetPorts());
  EXPECT_EQ(a.GetPalette(), b.GetPalette());
  // Once both are known to be null or both set, testing one pointer is enough for the block below.
  ASSERT_EQ(a.GetAddress() != nullptr, b.GetAddress() != nullptr);
  if (a.GetAddress()) {
    EXPECT_EQ(a.GetAddress()->GetStreet(), b.GetAddress()->GetStreet());
    EXPECT_EQ(a.GetAddress()->GetNumber(), b.GetAddress()->GetNumber());
  }
  EXPECT_EQ(a.GetStatus().GetState(), b.GetStatus().GetState());
  EXPECT_EQ(a.GetStatus().GetProgress(), b.GetStatus().GetProgress());
  EXPECT_EQ(a.GetAction(), b.GetAction());
}

} // namespace

TEST(SerializerObjectMapper, EveryKindOfPropertyComesBackStateEqual) {
  TSample LSource;
  Fill(LSource);
  const std::string LXml = MapperXml(LSource);
  ASSERT_FALSE(LXml.empty());

  TSample LRead;
  int LChanges = 0;
  auto LSubscription = LRead.GetOnChanged().Subscribe([&](TObject*) { ++LChanges; });
  ASSERT_TRUE(FromXml(LRead, LXml)) << LXml;
  ExpectSameState(LSource, LRead);
  EXPECT_EQ(0, LChanges) << "loading runs inside the update bracket";
  EXPECT_EQ("TSampleSpecialPart", LRead.GetParts()[1]->ClassName());
  EXPECT_DOUBLE_EQ(2.5, static_cast<TSampleSpecialPart*>(LRead.GetParts()[1])->GetWeight());
  // Comparing the text also covers what the field checks skip or allow some tolerance for.
  EXPECT_EQ(LXml, MapperXml(LRead)) << "a second write gives the same document";
}

TEST(SerializerObjectMapper, DocumentNamesFollowTheAttributes) {
  TSample LSample;
  Fill(LSample);
  // Both get a value, so their absence from the text is due to the mapping and not to being empty.
  LSample.SetDbOnly("db");
  LSample.SetUnmapped("none");
  const std::string LXml = MapperXml(LSample);
  EXPECT_NE(std::string::npos, LXml.find("<B>renamed</B>")) << "the serialization name wins";
  EXPECT_NE(std::string::npos, LXml.find("<A2>kept</A2>")) << "an unnamed serialization mapping keeps the other name";
  EXPECT_EQ(std::string::npos, LXml.find("<A>"));
  EXPECT_EQ(std::string::npos, LXml.find(">db<")) << "database-only properties are not serialized";
  EXPECT_EQ(std::string::npos, LXml.find(">none<"));
  EXPECT_NE(std::string::npos, LXml.find("<Flags>-294967296</Flags>")) << "unsigned 32-bit values travel as 32 bits";
  EXPECT_NE(std::string::npos, LXml.find("<StartTime>0.916666666666667</StartTime>")) << "a time of day is a number";
  EXPECT_NE(std::string::npos, LXml.find("<Ports><Value>80</Value><Value>443</Value></Ports>"));
  // The list element is named after the item class plus List, not after the property Parts. Each
  // item writes its own values before the inherited Action.
  EXPECT_NE(std::string::npos,
            LXml.find("<TSamplePartList><TSamplePart><Id>A</Id><Action>eaNone</Action></TSamplePart>"));
  // A nested object takes two levels: the property name outside, the class name inside.
  EXPECT_NE(std::string::npos, LXml.find("<Address><TSampleAddress><Street>Main</Street>"));
  EXPECT_NE(std::string::npos,
            LXml.find("<Status><TSampleStatus><State>running</State><Progress>60</Progress></TSampleStatus></Status>"));
  // The closing root tag is part of the search, since the parts have Action elements of their own.
  EXPECT_NE(std::string::npos, LXml.find("<Action>eaEdit</Action></TSample>")) << "the edit state comes last";

  TSample LEmpty;
  const std::string LEmptyXml = MapperXml(LEmpty);
  // The search text has no closing bracket, so an empty element such as <Limit/> would be found
  // too.
  EXPECT_EQ(std::string::npos, LEmptyXml.find("<Limit")) << "a nullable without a value writes nothing";
  TSample LRead;
  ASSERT_TRUE(FromXml(LRead, "<TSample><Limit>5</Limit></TSample>"));
  EXPECT_EQ(Nullable<std::int32_t>(5), LRead.GetLimit());
}

// The layout of a written file, for a record like the one the document format shows.
class Part : public TObject {
  // Derives from TObject and not from TQuilData, so its items have no edit state and write no
  // Action element.
  QUIL_CLASS(Part, TObject, ObjectMapping{});
  QUIL_PROPERTY(std::string, Id, {}, Mapping{});
};
class Sample : public TQuilData {
  QUIL_RECORD(Sample, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(std::string, Caption, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, Count, 0, Mapping{});
  QUIL_PROPERTY(bool, Enabled, false, Mapping{});
  QUIL_PROPERTY(TDateTime, Created, 0, AsDateTime, Mapping{});
  QUIL_OBJECT(TMemoryStream, Data, (), Mapping{});
  QUIL_OBJECT(TObjectList<Part>, Parts, (true), Mapping{});
};
// Sample is missing here because the test creates it itself; only the list items are made while
// reading.
QUIL_REGISTER_CLASSES(Part);

TEST(SerializerObjectMapper, WritesTheDocumentLayout) {
  Sample LSample;
  LSample.SetCaption("a<b");
  LSample.SetCount(3);
  LSample.SetEnabled(true);
  LSample.SetCreated(EncodeDateTime(2024, 5, 17, 13, 45, 7, 123));
  const std::uint8_t LBytes[] = {1, 2, 0xFF};
  LSample.GetData().Write(LBytes, 3);
  for (const char* LId : {"A", "B"}) {
    auto LPart = std::make_unique<Part>();
    LPart->SetId(LId);
    LSample.GetParts().Add(std::move(LPart));
  }
  // Brings the state back to eaNone after the setters, as the expected text has it.
  LSample.ResetAction();
  TXmlSerializer LSerializer;
  ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(LSample, LSerializer));
  TMemoryStream LStream;
  // The saved file has a declaration, tabs and CRLF line ends, while GetXml gives the elements
  // without white space between them.
  LSerializer.SaveToStream(&LStream);
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<Sample>\r\n"
            "\t<Caption>a&lt;b</Caption>\r\n"
            "\t<Count>3</Count>\r\n"
            "\t<Enabled>true</Enabled>\r\n"
            "\t<Created>2024-05-17T13:45:07.123Z</Created>\r\n"
            "\t<Data>0102FF</Data>\r\n"
            "\t<PartList>\r\n"
            "\t\t<Part>\r\n"
            "\t\t\t<Id>A</Id>\r\n"
            "\t\t</Part>\r\n"
            "\t\t<Part>\r\n"
            "\t\t\t<Id>B</Id>\r\n"
            "\t\t</Part>\r\n"
            "\t</PartList>\r\n"
            "\t<Action>eaNone</Action>\r\n"
            "</Sample>\r\n",
            LStream.Bytes());

  Sample LRead;
  TXmlSerializer LReader;
  // The stream is passed on as the writer left it, with no rewinding in between.
  LReader.LoadFromStream(&LStream);
  ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(LRead, LReader));
  ASSERT_EQ(2u, LRead.GetParts().Count());
  EXPECT_EQ("B", LRead.GetParts()[1]->GetId());
}

TEST(SerializerObjectMapper, ReadingToleratesCaseOrderAndAbsentValues) {
  TSample LSample;
  LSample.SetCaption("kept");
  LSample.GetStatus().SetState("untouched");
  // The root may have any name, count matches Count in spite of its case, and the unknown element
  // Other is passed over.
  ASSERT_TRUE(
      FromXml(LSample, "<Whatever><count>9</count><Caption/><Other>1</Other><Action>eaDelete</Action></Whatever>"));
  EXPECT_EQ(9, LSample.GetCount());
  EXPECT_EQ("kept", LSample.GetCaption()) << "an empty element leaves the value";
  EXPECT_EQ("untouched", LSample.GetStatus().GetState()) << "a missing aggregation node leaves the object";
  EXPECT_EQ("fixed", LSample.GetFixed()) << "read-only values are not set";
  EXPECT_EQ(TElementAction::eaDelete, LSample.GetAction()) << "the stored state is restored as it stands";

  TSample LOlder;
  // Colors occurs twice, in different notations. Only the first counts, so scRed from the second
  // must not appear.
  ASSERT_TRUE(FromXml(
      LOlder, "<TSample><Colors>scBlue</Colors><Count>2</Count><Colors><option>scRed</option></Colors></TSample>"));
  EXPECT_EQ(decltype(LOlder.GetColors()){TSampleColor::scBlue}, LOlder.GetColors())
      << "a set in the older notation, from the first element of its name";

  TSample LOrdinal;
  // Starts from another state than the expected one, so eaCopy can only come from the document.
  LOrdinal.ForceAction(TElementAction::eaAdd);
  ASSERT_TRUE(FromXml(LOrdinal, "<TSample><Action>3</Action></TSample>"));
  EXPECT_EQ(TElementAction::eaCopy, LOrdinal.GetAction());
}

// A pool for the texts read sees each of them, identifiers too, but never a secret one.
TEST(SerializerObjectMapper, AStringPoolSeesEveryTextReadButSecrets) {
  std::vector<std::string> LSeen;
  // Builds the mapper by hand, because the callback has to be in place before the object is read.
  const auto LRead = [&LSeen](TObject& AObject, const char* AXml) {
    TXmlSerializer LSerializer;
    LSerializer.SetXml(AXml);
    TSerializerObjectMapper LMapper;
    LMapper.SetSerializer(&LSerializer);
    // The pool gets each text by reference and could replace it; this one only keeps a copy.
    LMapper.SetOnStringIntern([&LSeen](std::string& AText) { LSeen.push_back(AText); });
    LMapper.SetMappedObject(&AObject);
    return LMapper.ReadFromDatasource();
  };
  TSample LSample;
  ASSERT_TRUE(LRead(LSample, "<TSample><Caption>c</Caption><Color>scBlue</Color></TSample>"));
  EXPECT_EQ("c", LSample.GetCaption());
  EXPECT_EQ(TSampleColor::scBlue, LSample.GetColor());
  TSecretSample LSecret;
  ASSERT_TRUE(LRead(LSecret, "<TSecretSample><User>u</User><Pin>1234</Pin></TSecretSample>"));
  EXPECT_EQ("1234", LSecret.GetPin());
  // The order in which texts reach the pool is not under test, so it is removed before comparing.
  std::sort(LSeen.begin(), LSeen.end());
  EXPECT_EQ(LSeen, (std::vector<std::string>{"c", "scBlue", "u"}));
}

TEST(SerializerObjectMapper, BadDocumentsFailTheReadCleanly) {
  struct Case {
    const char* Name;
    const char* Xml;
  };
  // Each document is well-formed XML with one wrong value. TSampleAddress is a registered class
  // but no TSamplePart, 7 lies beyond the last ordinal 2 of the enumeration, and 8 is a bit
  // outside the mask 1 + 2 + 4 of the set.
  const Case LCases[] = {
      {"unknown class",
       "<TSample><TSamplePartList><TNoSuchClass><Id>A</Id></TNoSuchClass></TSamplePartList></TSample>"},
      {"class of another base", "<TSample><TSamplePartList><TSampleAddress/></TSamplePartList></TSample>"},
      {"nested object of another base", "<TSample><Address><TSamplePart/></Address></TSample>"},
      {"enumeration number out of range", "<TSample><Color>7</Color></TSample>"},
      {"unknown identifier", "<TSample><Color>scPurple</Color></TSample>"},
      {"foreign set bits", "<TSample><Colors>8</Colors></TSample>"},
      {"unknown set member", "<TSample><Colors><option>scRed</option><option>scPink</option></Colors></TSample>"},
      {"value list item of no member", "<TSample><Palette><Value>scPink</Value></Palette></TSample>"},
      {"integer out of range", "<TSample><Ports><Value>x</Value></Ports></TSample>"},
      {"unknown edit state", "<TSample><Action>eaGone</Action></TSample>"},
  };
  for (const Case& c : LCases) {
    SCOPED_TRACE(c.Name);
    // A new object for each case, so the checks below can compare with plain defaults.
    TSample LSample;
    EXPECT_FALSE(FromXml(LSample, c.Xml));
    EXPECT_EQ(TSampleColor::scRed, LSample.GetColor());
    EXPECT_EQ(0u, LSample.GetParts().Count());
    EXPECT_EQ(nullptr, LSample.GetAddress());
    EXPECT_FALSE(LSample.IsUpdatePending()) << "the update bracket is closed after a failure";
  }
}

TEST(SerializerObjectMapper, RefusesClassesWithoutTheirOwnMark) {
  TUnmarkedSample LSample;
  TXmlSerializer LSerializer;
  // A class that may not be mapped raises an exception, unlike a bad document, which makes the
  // read return false.
  try {
    (void)TSerializerObjectMapper::WriteToSerializer(LSample, LSerializer);
    FAIL() << "an unmarked class was mapped";
  } catch (const ENotSupportedException& e) {
    EXPECT_STREQ("Class [TUnmarkedSample] does not support ObjectMapping", e.what());
  }
}

TEST(SerializerObjectMapper, ChangedItemsAreLeftOutOfDeltasOnly) {
  // Of the three parts only P2 has a state other than eaNone, so it alone counts as changed.
  auto MakeOwner = [](TElementAction AOwnerAction) {
    auto LOwner = std::make_unique<TSample>();
    LOwner->GetParts().Add(NewPart("P1"));
    LOwner->GetParts().Add(NewPart("P2", TElementAction::eaAdd));
    LOwner->GetParts().Add(NewPart("P3"));
    LOwner->ForceAction(AOwnerAction);
    return LOwner;
  };
  // The closing bracket in the search text keeps <TSamplePartList> from being counted as an item.
  auto PartsIn = [](const std::string& AXml) {
    int n = 0;
    for (auto p = AXml.find("<TSamplePart>"); p != std::string::npos; p = AXml.find("<TSamplePart>", p + 1))
      ++n;
    return n;
  };
  auto LEdited = MakeOwner(TElementAction::eaEdit);
  auto LUnchanged = MakeOwner(TElementAction::eaNone);
  EXPECT_EQ(3, PartsIn(MapperXml(*LEdited))) << "files keep all their items";
  EXPECT_EQ(3, PartsIn(MapperXml<TSerializerObjectMapperWithoutOptimization>(*LEdited)));
  TXmlSerializer LDelta;
  // Only here are items dropped: the owner is in eaEdit, so P1 and P3 with eaNone are left out and
  // one part remains.
  ASSERT_TRUE(TSerializerObjectMapper::WriteChangesToSerializer(*LEdited, LDelta));
  EXPECT_EQ(1, PartsIn(LDelta.GetXml()));
  EXPECT_NE(std::string::npos, LDelta.GetXml().find("<Id>P2</Id>"));
  TXmlSerializer LUnchangedDelta;
  // An owner that is itself eaNone writes all three parts even as a delta.
  ASSERT_TRUE(TSerializerObjectMapper::WriteChangesToSerializer(*LUnchanged, LUnchangedDelta));
  EXPECT_EQ(3, PartsIn(LUnchangedDelta.GetXml()));
}

TEST(SerializerObjectMapper, ExplicitListNamesAddOneNodeLevel) {
  TSample LSample;
  LSample.GetParts().Add(NewPart("A"));
  const std::string LXml = MapperXml<TSerializerObjectMapperWithExplicitListName>(LSample);
  EXPECT_NE(std::string::npos, LXml.find("<Parts><TSamplePartList><TSamplePart><Id>A</Id>"));

  TSample LExplicit;
  ASSERT_TRUE(FromXml<TSerializerObjectMapperWithExplicitListName>(LExplicit, LXml));
  EXPECT_EQ(1u, LExplicit.GetParts().Count());
  TSample LPlain;
  // The read still succeeds: a list node that is not found is no error, and the list just stays
  // empty.
  ASSERT_TRUE(FromXml(LPlain, LXml));
  EXPECT_EQ(0u, LPlain.GetParts().Count()) << "the plain mapper looks for the list node under the object";
}

TEST(SerializerObjectMapper, ReloadingReplacesListsAndStreams) {
  TSample LSource;
  Fill(LSource);
  const std::string LXml = MapperXml(LSource);
  TSample LTarget;
  // Longer than the three bytes in the document, so bytes 4 to 6 would remain if the stream were
  // only written over.
  const std::uint8_t LLonger[] = {9, 9, 9, 9, 9, 9};
  LTarget.GetData().Write(LLonger, 6);
  LTarget.GetLines().Add("old");
  ASSERT_TRUE(FromXml(LTarget, LXml));
  // The second read finds lists already filled by the first. Appending would give 4 parts and 4
  // ports instead of 2 each.
  ASSERT_TRUE(FromXml(LTarget, LXml));
  EXPECT_EQ(2u, LTarget.GetParts().Count());
  EXPECT_EQ(2u, LTarget.GetPorts().size()) << "value lists are not doubled by a reload";
  EXPECT_EQ(2, LTarget.GetLines().Count()) << "a read-only string list is refilled in place";
  EXPECT_EQ(std::string_view("\x01\x02\xFF", 3), LTarget.GetData().Bytes()) << "no old tail survives";
}

TEST(SerializerObjectMapper, ListElementsAreReadAsTheyStand) {
  TSample LEmptied;
  Fill(LEmptied);
  // Covers several forms of empty: self-closed, only a comment, nothing at all and only white
  // space. Each clears its list, whereas an empty Caption keeps its value.
  ASSERT_TRUE(FromXml(LEmptied, "<TSample><TSamplePartList/><Ports><!--none--></Ports><Palette></Palette>"
                                "<Lines> </Lines><Colors/></TSample>"));
  EXPECT_EQ(0u, LEmptied.GetParts().Count());
  EXPECT_TRUE(LEmptied.GetPorts().empty());
  EXPECT_TRUE(LEmptied.GetPalette().empty());
  EXPECT_EQ(0, LEmptied.GetLines().Count());
  EXPECT_EQ(decltype(LEmptied.GetColors()){}, LEmptied.GetColors()) << "an element without items empties its list";

  TSample LMixed;
  // Two classes alternate, with a comment and loose text between them. Items must come back in
  // document order, not grouped by class.
  ASSERT_TRUE(FromXml(LMixed, "<TSample><TSamplePartList><TSamplePart><Id>A</Id></TSamplePart><!--c-->"
                              "<TSampleSpecialPart><Id>B</Id><Weight>2.5</Weight></TSampleSpecialPart> text "
                              "<TSampleSpecialPart><Id>C</Id></TSampleSpecialPart><TSamplePart><Id>D</Id></TSamplePart>"
                              "<TSamplePart><Id>E</Id></TSamplePart><TSampleSpecialPart><Id>F</Id></TSampleSpecialPart>"
                              "</TSamplePartList></TSample>"));
  const char* LClasses[] = {"TSamplePart", "TSampleSpecialPart", "TSampleSpecialPart",
                            "TSamplePart", "TSamplePart",        "TSampleSpecialPart"};
  ASSERT_EQ(6u, LMixed.GetParts().Count());
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(LClasses[i], LMixed.GetParts()[i]->ClassName()) << i;
    // The ids run from A to F, so the index alone gives the expected one: item 2 must be C.
    EXPECT_EQ(std::string(1, static_cast<char>('A' + i)), LMixed.GetParts()[i]->GetPartId()) << i;
  }
  EXPECT_DOUBLE_EQ(2.5, static_cast<TSampleSpecialPart*>(LMixed.GetParts()[1])->GetWeight());
}

TEST(SerializerObjectMapper, AdditionalObjectsMustSerializeThemselves) {
  TSample LSample;
  // It is a mapped class but does not declare ISerializable, as SelfLeaf further down does.
  TSampleAddress LOther;
  TSerializerObjectMapper LMapper;
  EXPECT_THROW(LMapper.AddAdditionalSerializedObject(&LOther), EArgumentException);
}

TEST(SerializerObjectMapper, ThreadsShareTheMappingsOfAClass) {
  TSerializerObjectMapper LFirst, LSecond;
  TSample a, b;
  LFirst.SetMappedObject(&a);
  LSecond.SetMappedObject(&b);
  // Compares addresses and not contents: both mappers must use the very same list object.
  EXPECT_EQ(&LFirst.MappedProperties(), &LSecond.MappedProperties()) << "discovered once";

  TSample LSource;
  Fill(LSource);
  // Written once before the threads start and only read by them.
  const std::string LExpected = MapperXml(LSource);
  // as a library's start-up does before its threads run
  TClassRegistrar::RegisterPending();
  constexpr int kThreads = 6;
  std::vector<std::thread> LThreads;
  // One counter for each thread, all allocated beforehand, so the threads need no lock. The
  // counters are read only after the joins.
  std::vector<int> LFailures(kThreads, 0);
  // The thread takes a copy of t, because the loop goes on changing it while earlier threads run.
  for (int t = 0; t < kThreads; ++t)
    LThreads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        // Each round reads into a new object and writes it again, so a mapping disturbed by
        // another thread shows as a failed read or a different text.
        TSample LCopy;
        if (!FromXml(LCopy, LExpected) || MapperXml(LCopy) != LExpected)
          ++LFailures[t];
        TSecretSample LOtherClass; // a second class discovered while others map
        LOtherClass.SetUser("u");
        if (MapperXml<TSerializerObjectMapperWithoutEncryption>(LOtherClass).empty())
          ++LFailures[t];
      }
    });
  for (auto& LThread : LThreads)
    LThread.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(0, LFailures[t]) << t;
}

// Two record forms; a class of the test takes either description in turn, at one address, as
// a plug-in's class does when the plug-in unloads and another library loads where it was.
class GoneForm : public TQuilData {
  QUIL_RECORD(GoneForm, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(std::string, Before, {}, Mapping{});
};
class NextForm : public TQuilData {
  QUIL_RECORD(NextForm, TQuilData, ObjectMapping{});
  // Pad comes first so that After does not take the place Before has in GoneForm; mappings left
  // over from that form would not fit by chance.
  QUIL_PROPERTY(std::string, Pad, {}, Mapping{});
  QUIL_PROPERTY(std::string, After, {}, Mapping{});
};
// Raw storage for one TClassInfo, with no object in it at the start. The test builds and destroys
// the descriptions by hand, which puts both at the same address.
alignas(TClassInfo) unsigned char GMovingDescription[sizeof(TClassInfo)];
const TClassInfo& MovingDescription() {
  // Valid only between a placement new and the matching destroy_at. launder is needed because the
  // object is reached through the address of a byte array whose content is replaced.
  return *std::launder(reinterpret_cast<TClassInfo*>(GMovingDescription));
}
class MovingGone : public GoneForm {
public:
  // Reports the description in the shared storage instead of that of GoneForm, so the mapper looks
  // up mappings by that address.
  const TClassInfo& ClassInfo() const override { return MovingDescription(); }
};
class MovingNext : public NextForm {
public:
  const TClassInfo& ClassInfo() const override { return MovingDescription(); }
};

TEST(SerializerObjectMapper, AClassDescriptionThatGoesAwayIsForgotten) {
  // The third argument decides which properties the description gets, here those of GoneForm. Name
  // and parent are the same for both descriptions, so neither can tell them apart.
  new (GMovingDescription) TClassInfo("Moving", &TQuilData::StaticClassInfo(), &GoneForm::QuilDefine);
  MovingGone LGone;
  ASSERT_TRUE(FromXml(LGone, "<Moving><Before>b</Before></Moving>"));
  EXPECT_EQ("b", LGone.GetBefore());
  // Ends the first description before its storage is used again. Mappings found through it must
  // not survive this point.
  std::destroy_at(&MovingDescription());

  new (GMovingDescription) TClassInfo("Moving", &TQuilData::StaticClassInfo(), &NextForm::QuilDefine);
  MovingNext LNext;
  EXPECT_TRUE(FromXml(LNext, "<Moving><Pad>p</Pad><After>a</After></Moving>"));
  EXPECT_EQ("p", LNext.GetPad());
  EXPECT_EQ("a", LNext.GetAfter()) << "read by the description now at the address, not the one gone";
  std::destroy_at(&MovingDescription());
}

TEST(SerializerObjectMapper, AnObjectWhereAGoneOneStoodIsMappedByItsOwnClass) {
  // Large and aligned enough for either class, so both objects can stand at the same place in
  // turn.
  alignas(std::max_align_t) unsigned char LPlace[std::max(sizeof(TSamplePart), sizeof(TSampleAddress))];
  TSerializerObjectMapper LMapper;
  auto* LPart = new (LPlace) TSamplePart;
  LMapper.SetMappedObject(LPart);
  // With false as the second argument a missing name gives null, as the last lookup shows.
  ASSERT_NE(nullptr, LMapper.FindProperty("PartId", false));
  // The mapper still holds this address, so it must not be used again until the next
  // SetMappedObject.
  std::destroy_at(LPart);
  auto* LAddress = new (LPlace) TSampleAddress;
  // The test proves nothing unless both addresses are equal. A mapper that compared only the
  // pointer would then keep the mappings of the part.
  ASSERT_EQ(static_cast<TObject*>(LAddress), static_cast<TObject*>(LPart));
  LMapper.SetMappedObject(LAddress);
  EXPECT_NE(nullptr, LMapper.FindProperty("Street", false)) << "the mappings of the object now at the address";
  EXPECT_EQ(nullptr, LMapper.FindProperty("PartId", false));
  std::destroy_at(LAddress);
}

// Items that read and write themselves through the mapper, as jobs do, and hold such items.
template <class SELF>
class SelfReading : public ISerializable {
public:
  // The cast needs SELF to derive from SelfReading<SELF>. For a SelfSpecialPart it stops at
  // SelfPart, yet Weight is still written, because the mapper goes by the class of the object
  // itself.
  void Serialize(TSerializer& ASerializer) override {
    // Serialize has no result, so a false from the mapper has to become an exception or it would
    // be lost.
    if (!TSerializerObjectMapper::WriteToSerializer(static_cast<SELF&>(*this), ASerializer))
      throw EMappingError("Failed to write");
  }
  void Deserialize(TSerializer& ASerializer) override {
    if (!TSerializerObjectMapper::ReadFromSerializer(static_cast<SELF&>(*this), ASerializer))
      throw EMappingError("Failed to read");
  }
};
class SelfLeaf : public TQuilData, public SelfReading<SelfLeaf> {
  QUIL_RECORD(SelfLeaf, TQuilData, ObjectMapping{}, Implements<ISerializable>{});
  QUIL_PROPERTY(std::string, Name, {}, Mapping{});
};
class SelfPart : public TQuilData, public SelfReading<SelfPart> {
  QUIL_RECORD(SelfPart, TQuilData, ObjectMapping{}, Implements<ISerializable>{});
  QUIL_PROPERTY(std::string, Name, {}, Mapping{});
  // The items here call the mapper again while it is still busy with their owner, so nested calls
  // on one serializer must not disturb the outer one.
  QUIL_OBJECT(TObjectList<SelfLeaf>, Inner, (true), Mapping{});
};
class SelfSpecialPart : public SelfPart {
  // Takes ISerializable from SelfPart and does not declare it again.
  QUIL_RECORD(SelfSpecialPart, SelfPart, ObjectMapping{});
  QUIL_PROPERTY(std::int32_t, Weight, 0, Mapping{});
};
QUIL_REGISTER_CLASSES(SelfLeaf, SelfPart, SelfSpecialPart);

TEST(SerializerObjectMapper, ItemsThatReadThemselvesComeBackEachByItsClass) {
  // The weight is the length of the name, so bb must come back with 2 and ccc with 3.
  const auto Make = [](bool ASpecial, std::string AName, std::vector<std::string> AInner) {
    std::unique_ptr<SelfPart> LPart;
    if (ASpecial) {
      auto LSpecial = std::make_unique<SelfSpecialPart>();
      LSpecial->SetWeight(static_cast<std::int32_t>(AName.size()));
      LPart = std::move(LSpecial);
    } else {
      LPart = std::make_unique<SelfPart>();
    }
    LPart->SetName(std::move(AName));
    for (auto& LName : AInner)
      LPart->GetInner().Emplace().SetName(std::move(LName));
    return LPart;
  };
  TObjectList<SelfPart> LSource(true);
  LSource.Add(Make(false, "a", {"a1", "a2"}));
  LSource.Add(Make(true, "bb", {"b1"}));
  LSource.Add(Make(true, "ccc", {}));
  LSource.Add(Make(false, "d", {"d1"}));
  TXmlSerializer LWriter;
  // The list is written directly, without an owning object around it.
  TAbstractSerializerHelper::Serialize(LWriter, LSource);
  const std::string LXml = LWriter.GetXml();

  TXmlSerializer LReader;
  LReader.SetXml(LXml);
  TObjectList<SelfPart> LRead(true);
  TAbstractSerializerHelper::Deserialize(LReader, LRead);
  // Names, classes, weights and inner items go into one text, so a single comparison covers order,
  // type and nesting.
  std::string LSeen;
  for (SelfPart* LPart : LRead) {
    LSeen += LPart->GetName() + ":" + LPart->ClassName();
    // Null for a plain SelfPart, which therefore shows no weight in the text.
    if (auto* LSpecial = dynamic_cast<SelfSpecialPart*>(LPart))
      LSeen += "=" + std::to_string(LSpecial->GetWeight());
    LSeen += "[";
    for (SelfLeaf* LLeaf : LPart->GetInner())
      LSeen += LLeaf->GetName() + ":" + LLeaf->ClassName() + " ";
    LSeen += "] ";
  }
  EXPECT_EQ("a:SelfPart[a1:SelfLeaf a2:SelfLeaf ] bb:SelfSpecialPart=2[b1:SelfLeaf ] ccc:SelfSpecialPart=3[] "
            "d:SelfPart[d1:SelfLeaf ] ",
            LSeen)
      << LXml;
}

// MovingGone and MovingNext are not listed, since they declare no record of their own and use the
// description built in their test.
QUIL_DEFINE_CLASSES(Part, Sample, GoneForm, NextForm, SelfLeaf, SelfPart, SelfSpecialPart);

} // namespace quil::test
