/*
 * Drives whole record classes through reflection, so a test needs only a class name. FillMapped
 * walks the property table and recurses into lists and held objects, and
 * ExpectXmlAndCloneStateEqual then compares the filled record with its XML copy and its clone. A
 * class must be registered under its name, creatable and derived from TQuilData to be used this
 * way.
 */
#pragma once
// Fills a record's mapped properties with values other than their defaults, and checks that
// the record survives XML and Clone state-equal.

#include <gtest/gtest.h>

#include <string>

#include "core/data/QuilData.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/ObjectMapperAttributes.h"
#include "core/serialization/Serializers.h"

namespace quil::test {

// ADepth counts the levels below the record passed in. New items and objects are created only
// while it is under 3, which ends the recursion for types that can contain their own kind.
inline void FillMapped(TObject& AObject, int ADepth = 0) {
  for (const TPropertyInfo* p : AObject.ClassInfo().Properties()) {
    if (!p->HasAttribute<MappingAttribute>() && !p->HasAttribute<SerializationMappingAttribute>())
      continue;
    if (p->Name() == "Action")
      continue;
    // a descendant's re-declaration hides the ancestor's mapping
    if (AObject.ClassInfo().FindProperty(p->Name()) != p)
      continue;
    const TTypeInfo& type = p->PropertyType();
    switch (type.Kind()) {
    case TTypeKind::tkString:
      if (p->IsWritable())
        p->SetString(AObject, p->Name() + "-value");
      break;
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
      if (p->IsWritable())
        p->SetOrdinal(AObject, 7);
      break;
    case TTypeKind::tkBoolean:
      // Inverting the current value differs from the default whichever way that default stands.
      if (p->IsWritable())
        p->SetOrdinal(AObject, p->GetOrdinal(AObject) ? 0 : 1);
      break;
    case TTypeKind::tkEnumeration:
      // The last member is taken: an enumeration with 4 members gets ordinal 3.
      if (p->IsWritable())
        p->SetOrdinal(AObject, static_cast<const TEnumInfo&>(type).Count() - 1);
      break;
    case TTypeKind::tkFloat:
      if (p->IsWritable())
        p->SetFloat(AObject, 45123.5);
      break;
    case TTypeKind::tkStrings:
      // The entry has to be a valid mail address, because recipient lists silently drop other text
      // and would stay empty.
      if (auto* lines = p->Reference<TStringList>(AObject))
        lines->Add("a@example.com");
      break;
    case TTypeKind::tkList:
      if (auto* items = p->Reference<TObjectListBase>(AObject); items && ADepth < 3) {
        const TClassInfo* cls = static_cast<const TListInfo&>(type).ItemClass();
        // Lists without a known or creatable item class stay empty.
        if (!cls || !cls->CanCreate())
          break;
        auto item = cls->Create();
        FillMapped(*item, ADepth + 1);
        items->AddObject(std::move(item));
      }
      break;
    case TTypeKind::tkClass:
      // An object the record already holds is filled in place, so its owner and links stay as the
      // record set them up.
      if (TObject* held = p->GetObject(AObject)) {
        FillMapped(*held, ADepth + 1);
      } else if (p->IsWritable() && static_cast<const TClassInfo&>(type).CanCreate() && ADepth < 3) {
        auto object = static_cast<const TClassInfo&>(type).Create();
        FillMapped(*object, ADepth + 1);
        p->SetObject(AObject, std::move(object));
      }
      break;
    default:
      break;
    }
  }
}

// The class made by name, filled, written and read into another, and cloned: all state-equal.
inline void ExpectXmlAndCloneStateEqual(const char* AClassName) {
  SCOPED_TRACE(AClassName);
  const TClassInfo* cls = FindClass(AClassName);
  // A fatal failure leaves only this function; a caller looping over names goes on with the next
  // one.
  ASSERT_NE(cls, nullptr);
  auto a = cls->Create();
  FillMapped(*a);
  // The reference cast throws for a class that is not a TQuilData.
  auto& source = dynamic_cast<TQuilData&>(*a);
  TXmlSerializer w;
  ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(source, w));
  auto b = cls->Create();
  TXmlSerializer r;
  r.SetXml(w.GetXml());
  ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(*b, r));
  EXPECT_TRUE(dynamic_cast<TQuilData&>(*b).IsStateEqualTo(source)) << w.GetXml();
  auto clone = source.Clone();
  EXPECT_TRUE(clone->IsStateEqualTo(source)) << w.GetXml();
  // Comparing the two documents as text also catches a mapped property that Clone loses but
  // IsStateEqualTo does not look at.
  TXmlSerializer w2;
  ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(*clone, w2));
  EXPECT_EQ(w.GetXml(), w2.GetXml());
}

} // namespace quil::test
