/*
 * Checks that TSmartMapperXMLSerializer is interchangeable with the general mapper writing through
 * a TXmlSerializer. The same record goes through both and the texts must be equal, with and
 * without an outer node named after the class. Further tests read a large list back, reuse a
 * serializer, provoke a refusal and create the serializer from its class name.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/data/QuilData.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/mapping/SmartMapperSerializer.h"

namespace quil::test {

class TSmItem : public TQuilData {
  QUIL_RECORD(TSmItem, TQuilData, ObjectMapping{});
  // Only accessors are declared, as TQuilData already has an ID; the point is to give it the
  // mapped name ItemId, which differs from the property name.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ItemId"});
  QUIL_PROPERTY(std::int32_t, Weight, 0, Mapping{});
};

class TSmRecord : public TQuilData {
  QUIL_RECORD(TSmRecord, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(std::string, Caption, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, Count, 0, Mapping{});
  QUIL_OBJECT(TObjectList<TSmItem>, Items, (true), Mapping{});
};

// Not marked for the mapper.
class TSmUnmapped : public TQuilData {
  QUIL_RECORD(TSmUnmapped, TQuilData);
  QUIL_PROPERTY(std::string, Caption, {}, Mapping{});
};

// TSmUnmapped is left out here, although it is defined with the others at the end.
QUIL_REGISTER_CLASSES(TSmItem, TSmRecord);

namespace {

void Fill(TSmRecord& ARecord, int AItems) {
  ARecord.SetCaption("a<b & \"c\"");
  ARecord.SetCount(7);
  for (int i = 0; i < AItems; ++i) {
    auto LItem = std::make_unique<TSmItem>();
    LItem->SetID("{" + std::to_string(i) + "}");
    // Derived from the index so that a misplaced item shows: item 999 must come back with weight
    // 2997.
    LItem->SetWeight(i * 3);
    ARecord.GetItems().Add(std::move(LItem));
  }
}

TEST(SmartMapperXMLSerializer, WritesWhatTheSerializerMapperWritesInsideAnOptionalObjectNode) {
  TSmRecord LRecord;
  Fill(LRecord, 3);

  TXmlSerializer LPlain;
  ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(LRecord, LPlain));
  TSmartMapperXMLSerializer LBare;
  LBare.Serialize(LRecord, false);
  EXPECT_EQ(LBare.GetXml(), LPlain.GetXml());

  TSmartMapperXMLSerializer LWrapped;
  LWrapped.Serialize(LRecord, true);
  TXmlSerializer LOuter;
  // Builds the expected text by hand: the flag true stands for exactly this node around the
  // mapper's output.
  LOuter.BeginObjectWrite("TSmRecord");
  ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(LRecord, LOuter));
  LOuter.EndObjectWrite("TSmRecord");
  EXPECT_EQ(LWrapped.GetXml(), LOuter.GetXml());
}

TEST(SmartMapperXMLSerializer, ReadsBackManyRecordsOfTheSameShape) {
  TSmRecord LSource;
  Fill(LSource, 1000);
  TSmartMapperXMLSerializer LWriter;
  LWriter.Serialize(LSource, true);
  const std::string LXml = LWriter.GetXml();

  // The second pass reads the same text twice with one serializer. State left by the first read
  // must not disturb the next, and LTarget must still hold its own 1000 items afterwards.
  for (bool ASecondReadOnSameSerializer : {false, true}) {
    TSmartMapperXMLSerializer LReader;
    TSmRecord LTarget;
    LReader.SetXml(LXml);
    LReader.Deserialize(LTarget, true);
    if (ASecondReadOnSameSerializer) {
      TSmRecord LAgain;
      LReader.SetXml(LXml);
      LReader.Deserialize(LAgain, true);
      EXPECT_EQ(LAgain.GetItems().Count(), 1000u);
    }
    EXPECT_EQ(LTarget.GetCaption(), LSource.GetCaption());
    EXPECT_EQ(LTarget.GetCount(), 7);
    ASSERT_EQ(LTarget.GetItems().Count(), 1000u);
    EXPECT_EQ(LTarget.GetItems()[999]->GetID(), "{999}");
    EXPECT_EQ(LTarget.GetItems()[999]->GetWeight(), 2997);
  }
}

TEST(SmartMapperXMLSerializer, AWriteTheMapperCannotDoRaises) {
  TSmUnmapped LObject;
  TSmartMapperXMLSerializer LSerializer;
  // Calling through the base class accepts an object of whatever type, so the missing
  // ObjectMapping is noticed at run time and raised.
  TAbstractSerializer& LBase = LSerializer;
  EXPECT_THROW(LBase.Serialize(LObject, false), ENotSupportedException);
  // the serializer stays usable for the next object
  TSmRecord LRecord;
  Fill(LRecord, 1);
  LSerializer.SetXml("<?xml version=\"1.0\"?><TSmRecord/>");
  EXPECT_NO_THROW(LSerializer.Deserialize(LRecord, false));
}

TEST(SmartMapperXMLSerializer, IsCreatedByItsClassName) {
  const TClassInfo* LClass = FindClass("TSmartMapperXMLSerializer");
  ASSERT_NE(LClass, nullptr);
  EXPECT_TRUE(LClass->InheritsFrom(TSmartXmlSerializer::StaticClassInfo()));
  // The created object is a temporary that lives until the end of this statement, long enough for
  // the cast to be compared with null.
  EXPECT_NE(dynamic_cast<TSmartMapperXMLSerializer*>(LClass->Create().get()), nullptr);
}

} // namespace

QUIL_DEFINE_CLASSES(TSmItem, TSmRecord, TSmUnmapped);

} // namespace quil::test
