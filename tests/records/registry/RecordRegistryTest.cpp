// Every record class a library registers is created by its name, filled with values other than
// its defaults, written as XML, read back into a new instance and compared. A record family
// joins by registering its classes: this test needs no change for it. A new library of records
// joins by being linked below (CMakeLists.txt) and named in LibraryAnchors().

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "agentruntime/interfaces/ServerConnectionInfo.h"
#include "core/data/QuilData.h"
#include "core/data/RttiUtils.h"
#include "core/mapping/ListItemClass.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/ObjectMapperAttributes.h"
#include "core/serialization/Serializers.h"
#include "datamodel/repos/DistribFileRepo.h"
#include "model/jobs/Job.h"
#include "platform/rtl/TextCompare.h"
#include "tests/support/KeyholdFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XmlRoundTrip.h"

namespace quil::test {
namespace {

// One class of each linked library, so that the linker keeps the library and the test sees its
// registrations.
std::vector<const TClassInfo*> LibraryAnchors() {
  return {&TJob::StaticClassInfo(), &TDistribFileRepo::StaticClassInfo(), &TSrvConnInfo::StaticClassInfo()};
}

// What a document holds of a class: mapped properties, the first of each name (a property
// re-declared by a descendant hides its parent's), aggregations excepted.
std::vector<const TPropertyInfo*> SerializedProperties(const TClassInfo& AClass) {
  std::vector<const TPropertyInfo*> result;
  std::vector<std::string> seen;
  for (const TPropertyInfo* property : AClass.Properties()) {
    if (std::any_of(seen.begin(), seen.end(), [&](const std::string& n) { return SameText(n, property->Name()); }))
      continue;
    seen.push_back(property->Name());
    if (property->HasAttribute<MappingAggregationAttribute>())
      continue;
    if (property->HasAttribute<MappingAttribute>() || property->HasAttribute<SerializationMappingAttribute>())
      result.push_back(property);
  }
  return result;
}

// A registered class that can be created and is AClass or derives from it; a mapped one first,
// since a list of plain data items holds only mapped ones in a document.
const TClassInfo* ConcreteClassOf(const TClassInfo& AClass) {
  if (AClass.CanCreate() && AClass.HasAttribute<ObjectMapping>())
    return &AClass;
  for (const TClassInfo* cls : TClassRegistry::Instance().Classes())
    if (cls->CanCreate() && cls->HasAttribute<ObjectMapping>() && cls->InheritsFrom(AClass))
      return cls;
  if (AClass.CanCreate())
    return &AClass;
  for (const TClassInfo* cls : TClassRegistry::Instance().Classes())
    if (cls->CanCreate() && cls->InheritsFrom(AClass))
      return cls;
  return nullptr;
}

void Fill(TObject& AObject, int ADepth);

std::int64_t OtherOrdinal(const TTypeInfo& AType, std::int64_t ACurrent) {
  if (AType.Kind() == TTypeKind::tkBoolean)
    return ACurrent ? 0 : 1;
  if (AType.Kind() == TTypeKind::tkEnumeration) {
    const auto& enumInfo = static_cast<const TEnumInfo&>(AType);
    return enumInfo.Count() > 1 ? (ACurrent + 1) % enumInfo.Count() : ACurrent;
  }
  const auto& ordinal = static_cast<const TOrdinalInfo&>(AType);
  const std::int64_t candidate = ACurrent == 7 ? 11 : 7;
  return ordinal.InRange(candidate) ? candidate : ACurrent;
}

double OtherFloat(const TTypeInfo& AType, double ACurrent) {
  double value = 2.5;
  switch (static_cast<const TFloatInfo&>(AType).FloatType()) {
  case TFloatType::ftDateTime:
    value = EncodeDate(2023, 7, 15) + 0.5;
    break;
  case TFloatType::ftDate:
    value = EncodeDate(2023, 7, 15);
    break;
  case TFloatType::ftTime:
    value = 0.75;
    break;
  default:
    break;
  }
  return value == ACurrent ? value + 1 : value;
}

// Sets one property to a value other than the current one. A setter may refuse a value of its
// own rule: the property then keeps its value, which still has to travel.
void FillProperty(TObject& AObject, const TPropertyInfo& AProperty, int ADepth) {
  const TTypeInfo* type = &AProperty.PropertyType();
  if (type->Kind() == TTypeKind::tkNullable)
    type = &static_cast<const TNullableInfo*>(type)->UnderlyingType();
  try {
    switch (type->Kind()) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
    case TTypeKind::tkBoolean:
    case TTypeKind::tkEnumeration:
      if (!AProperty.IsWritable())
        return;
      AProperty.SetOrdinal(AObject, OtherOrdinal(*type, AProperty.IsNull(AObject) ? 0 : AProperty.GetOrdinal(AObject)));
      break;
    case TTypeKind::tkSet: {
      if (!AProperty.IsWritable())
        return;
      const int count = static_cast<const TSetInfo*>(type)->ElementType().Count();
      const std::uint64_t mask = count >= 64 ? ~0ULL : (1ULL << count) - 1;
      AProperty.SetSetBits(AObject, (AProperty.GetSetBits(AObject) ^ 0b101) & mask);
      break;
    }
    case TTypeKind::tkFloat:
      if (!AProperty.IsWritable())
        return;
      AProperty.SetFloat(AObject, OtherFloat(*type, AProperty.IsNull(AObject) ? 0 : AProperty.GetFloat(AObject)));
      break;
    case TTypeKind::tkString:
      if (!AProperty.IsWritable())
        return;
      AProperty.SetString(AObject, AProperty.Name() + " <a & \"b\">");
      break;
    case TTypeKind::tkStrings:
      if (auto* lines = AProperty.Reference<TStringList>(AObject)) {
        lines->Add("first line");
        lines->Add("second line");
      }
      break;
    case TTypeKind::tkStream:
      if (auto* stream = AProperty.Reference<TStream>(AObject))
        stream->WriteBuffer(std::string_view("\x01\x00\xff", 3));
      break;
    case TTypeKind::tkList: {
      const auto& list = static_cast<const TListInfo&>(*type);
      if (list.IsObjectList()) {
        auto* items = AProperty.Reference<TObjectListBase>(AObject);
        // an owner that keeps the items to a narrower class (a typed link collection) gets one of it
        const TClassInfo* declared = list.ItemClass();
        if (auto* owner = dynamic_cast<const IListItemClass*>(&AObject); owner && items)
          if (const TClassInfo* narrower = owner->ListItemClass(*items))
            declared = narrower;
        const TClassInfo* itemClass = items && ADepth < 2 ? ConcreteClassOf(*declared) : nullptr;
        // a list declared over a class without a document form (the data root) holds only
        // descendants that have one, which the list cannot name
        if (!itemClass || !(itemClass->HasAttribute<ObjectMapping>() || itemClass->Supports<ISerializable>()))
          return;
        auto item = itemClass->Create();
        Fill(*item, ADepth + 1);
        items->AddObject(std::move(item));
      } else if (const TValueListAccess* access = list.ValueAccess()) {
        void* values = AProperty.Accessor().GetReference(AObject);
        switch (list.ItemType().Kind()) {
        case TTypeKind::tkFloat:
          access->AddFloat(values, 1.5);
          break;
        case TTypeKind::tkString:
          access->AddString(values, "item");
          break;
        default:
          access->AddOrdinal(values, OtherOrdinal(list.ItemType(), 0));
          break;
        }
      }
      break;
    }
    case TTypeKind::tkClass: {
      if (ADepth >= 2)
        return;
      // An object the record already holds is of the class the record wants (a report job
      // holds a report action): fill it rather than replace it.
      if (TObject* held = AProperty.GetObject(AObject)) {
        Fill(*held, ADepth + 1);
      } else if (AProperty.IsWritable()) {
        const TClassInfo* cls = ConcreteClassOf(static_cast<const TClassInfo&>(*type));
        if (!cls)
          return;
        auto object = cls->Create();
        Fill(*object, ADepth + 1);
        AProperty.SetObject(AObject, std::move(object));
      }
      break;
    }
    default:
      break;
    }
  } catch (const Exception&) {
  }
}

void Fill(TObject& AObject, int ADepth) {
  for (const TPropertyInfo* property : SerializedProperties(AObject.ClassInfo()))
    FillProperty(AObject, *property, ADepth);
}

// Crypted values are salted anew at each write; what they hold is compared by the record.
std::string WithoutCipherTexts(const std::string& AXml) {
  static const std::regex cipherText(">KH1:[^<]*<");
  return std::regex_replace(AXml, cipherText, ">(crypted)<");
}

// Whether the class has a document form: the mapper's mark, or its own serialization.
bool HasDocumentForm(const TClassInfo& AClass) {
  return AClass.HasAttribute<ObjectMapping>() || AClass.Supports<ISerializable>();
}

bool ReadXml(TObject& AObject, const std::string& AXml) {
  TXmlSerializer serializer;
  serializer.SetXml(AXml);
  if (!dynamic_cast<ISerializable*>(&AObject))
    return TSerializerObjectMapper::ReadFromSerializer(AObject, serializer);
  serializer.Deserialize(AObject, true);
  return true;
}

// Records and the mapped objects that travel with them; serializers and other registered
// helpers are not documents.
std::vector<const TClassInfo*> RecordClasses() {
  std::vector<const TClassInfo*> result;
  for (const TClassInfo* cls : TClassRegistry::Instance().Classes())
    if (cls->CanCreate() &&
        (cls->InheritsFrom(TQuilData::StaticClassInfo()) || cls->HasAttribute<ObjectMapping>() ||
         cls->Supports<ISerializable>()) &&
        !cls->InheritsFrom(TAbstractSerializer::StaticClassInfo()))
      result.push_back(cls);
  return result;
}

// Crypted properties need the encryption library and its key.
class RecordRegistry : public TKeyholdTest {};

TEST_F(RecordRegistry, EveryLinkedLibraryRegistersItsRecords) {
  const auto classes = RecordClasses();
  for (const TClassInfo* anchor : LibraryAnchors())
    EXPECT_NE(std::find(classes.begin(), classes.end(), anchor), classes.end()) << anchor->Name();
}

// What went wrong with one class, or nothing; each check goes on with the next class, so that
// one run names every class that fails.
using TClassCheck = std::function<std::string(const TClassInfo&, TItemFactories&)>;

std::vector<std::string> FailingClasses(const TClassCheck& ACheck) {
  std::vector<std::string> failures;
  TItemFactories factories;
  for (const TClassInfo* cls : RecordClasses()) {
    std::string failure;
    try {
      failure = ACheck(*cls, factories);
    } catch (const Exception& E) {
      failure = std::string(E.ClassName()) + ": " + E.Message();
    } catch (const std::exception& E) {
      failure = E.what();
    }
    if (!failure.empty())
      failures.push_back(cls->Name() + ": " + failure);
  }
  return failures;
}

std::string Joined(const std::vector<std::string>& ALines) {
  std::string result;
  for (const std::string& line : ALines)
    result += line + "\n";
  return result;
}

// Whether the copy holds the state of the source; a record that does not compare counts as
// equal here and is checked by its document alone.
bool StateEqual(TObject& ASource, TObject& ACopy) {
  auto* data = dynamic_cast<TQuilData*>(&ASource);
  if (!data)
    return true;
  try {
    return data->IsStateEqualTo(static_cast<TQuilData&>(ACopy));
  } catch (const ENotImplemented&) {
    return true;
  }
}

TEST_F(RecordRegistry, EveryRecordComesBackFromItsDocumentStateEqual) {
  const auto failures = FailingClasses([](const TClassInfo& cls, TItemFactories& factories) -> std::string {
    auto source = CreateItemByClassName(cls.Name(), factories, TObject::StaticClassInfo());
    if (&source->ClassInfo() != &cls)
      return "the name creates another class";
    if (!HasDocumentForm(cls))
      return {}; // kept in databases only
    const std::string defaultXml = DocumentXml(*source);
    Fill(*source, 0);
    const std::string xml = DocumentXml(*source);
    if (xml.empty())
      return "no document written";
    if (!SerializedProperties(cls).empty() && defaultXml == xml)
      return "the filled values do not show";
    auto read = CreateItemByClassName(cls.Name(), factories, TObject::StaticClassInfo());
    if (!ReadXml(*read, xml))
      return "the document is not read back: " + xml;
    const std::string readXml = DocumentXml(*read);
    if (WithoutCipherTexts(xml) != WithoutCipherTexts(readXml))
      return "values are lost:\n  " + xml + "\n  " + readXml;
    // compared as saved records: the document above showed the edit states travel, and a
    // record may refuse equality while parts of it are still edited
    if (auto* data = dynamic_cast<TQuilData*>(source.get())) {
      data->ResetAction();
      static_cast<TQuilData&>(*read).ResetAction();
    }
    if (!StateEqual(*source, *read))
      return "not state-equal after reading " + xml;
    return {};
  });
  EXPECT_TRUE(failures.empty()) << Joined(failures);
}

// Classes whose Assign leaves out state their comparison reads. Each is a known gap of its own
// family; a class that clones state-equal again is reported as well, so the list only shrinks.
const std::set<std::string>& KnownCloneGaps() {
  static const std::set<std::string> gaps{
      // Not a gap of its Assign: the fill gives the five fixed queries one ID, and a list copy
      // keeps one item per ID.
      "TAssetManagementConfig",
      // holds the asset-management section, so the same fill gap
      "TQuilConfig",
      // Not a gap of its Assign: the fill gives the asset's links and document links owner IDs
      // of their own, and a copy hands them the asset's ID, which an asset's parts always carry
      // (tests/datamodel/assets/assetrecords clones a filled asset whose parts carry it).
      "TAsset",
      // A job's Assign leaves its ContainerPriority as it was, so a clone has the default; the
      // template and the scheduled tasks hold jobs.
      "TJob", "TReportJob", "TTemplate", "TScheduledServerTasksConfig"};
  return gaps;
}

TEST_F(RecordRegistry, EveryRecordIsClonedStateEqual) {
  const auto failures = FailingClasses([](const TClassInfo& cls, TItemFactories& factories) -> std::string {
    auto object = CreateItemByClassName(cls.Name(), factories, TObject::StaticClassInfo());
    auto* source = dynamic_cast<TQuilData*>(object.get());
    if (!source)
      return {};
    Fill(*source, 0);
    auto clone = source->Clone();
    if (&clone->ClassInfo() != &cls)
      return "the clone is of another class";
    // as saved records, for the same reason as above
    source->ResetAction();
    clone->ResetAction();
    const bool equal = StateEqual(*source, *clone);
    const bool known = KnownCloneGaps().contains(cls.Name());
    if (!equal && !known)
      return "the clone is not state-equal";
    if (equal && known)
      return "clones state-equal now: take it off the list of known gaps";
    return {};
  });
  EXPECT_TRUE(failures.empty()) << Joined(failures);
}

} // namespace
} // namespace quil::test
