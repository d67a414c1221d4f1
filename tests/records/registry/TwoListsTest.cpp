// Records with two list properties of one item class write two list nodes of one name; each
// list must come back with its own items, through the mapper with and without list names.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/data/QuilData.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/ObjectMapperAttributes.h"
#include "core/serialization/Serializers.h"
#include "platform/collections/ObjectList.h"
#include "platform/rtl/TextCompare.h"
#include "tests/support/KeyholdFixture.h"
#include "tests/support/XmlRoundTrip.h"

namespace quil::test {
namespace {

// Items have a document form of their own or the mapper's.
bool ItemHasDocumentForm(const TClassInfo& AClass) {
  return AClass.HasAttribute<ObjectMapping>() || AClass.Supports<ISerializable>();
}

const TClassInfo* CreatableClassOf(const TClassInfo& AClass) {
  if (AClass.CanCreate() && ItemHasDocumentForm(AClass))
    return &AClass;
  for (const TClassInfo* cls : TClassRegistry::Instance().Classes())
    if (cls->CanCreate() && ItemHasDocumentForm(*cls) && cls->InheritsFrom(AClass))
      return cls;
  return nullptr;
}

// The mapped object-list properties of a class, first of each name, by the list node they write.
std::map<std::string, std::vector<const TPropertyInfo*>> ListsByNode(const TClassInfo& AClass) {
  std::map<std::string, std::vector<const TPropertyInfo*>> result;
  std::vector<std::string> seen;
  for (const TPropertyInfo* property : AClass.Properties()) {
    bool known = false;
    for (const auto& name : seen)
      known = known || SameText(name, property->Name());
    if (known)
      continue;
    seen.push_back(property->Name());
    if (!property->HasAttribute<MappingAttribute>() && !property->HasAttribute<SerializationMappingAttribute>())
      continue;
    if (property->PropertyType().Kind() != TTypeKind::tkList)
      continue;
    const auto& list = static_cast<const TListInfo&>(property->PropertyType());
    if (!list.IsObjectList() || !list.ItemClass())
      continue;
    result[TAbstractSerializerHelper::ListNodeName(*list.ItemClass())].push_back(property);
  }
  return result;
}

// The string property that tells one item from another: its name, else its ID.
const TPropertyInfo* MarkerOf(const TClassInfo& AClass) {
  const TPropertyInfo* fallback = nullptr;
  for (const TPropertyInfo* property : AClass.Properties()) {
    if (property->PropertyType().Kind() != TTypeKind::tkString || !property->IsWritable())
      continue;
    // an item that writes itself names its own values
    if (!property->HasAttribute<MappingAttribute>() && !AClass.Supports<ISerializable>())
      continue;
    if (SameText(property->Name(), "Name"))
      return property;
    if (!fallback && SameText(property->Name(), "ID"))
      fallback = property;
  }
  return fallback;
}

struct TCandidate {
  const TClassInfo* Class;
  std::vector<const TPropertyInfo*> Lists;
};

std::vector<TCandidate> Candidates() {
  std::vector<TCandidate> result;
  for (const TClassInfo* cls : TClassRegistry::Instance().Classes()) {
    if (!cls->CanCreate() || !cls->HasAttribute<ObjectMapping>())
      continue;
    for (auto& [node, lists] : ListsByNode(*cls))
      if (lists.size() > 1)
        result.push_back({cls, lists});
  }
  return result;
}

// One item per list, each marked with its list's name; after the way there and back, every
// list holds its own item.
template <class M>
std::string RoundTrip(const TCandidate& ACandidate) {
  auto source = ACandidate.Class->Create();
  for (const TPropertyInfo* list : ACandidate.Lists) {
    const auto& type = static_cast<const TListInfo&>(list->PropertyType());
    const TClassInfo* itemClass = CreatableClassOf(*type.ItemClass());
    if (!itemClass)
      return "no item class for " + list->Name();
    const TPropertyInfo* marker = MarkerOf(*itemClass);
    if (!marker)
      return "no marker on " + itemClass->Name();
    auto item = itemClass->Create();
    marker->SetString(*item, list->Name());
    list->Reference<TObjectListBase>(*source)->AddObject(std::move(item));
  }
  const std::string xml = ToXml<M>(*source);
  auto read = ACandidate.Class->Create();
  if (!FromXml<M>(*read, xml))
    return "not read back: " + xml;
  std::string failure;
  for (const TPropertyInfo* list : ACandidate.Lists) {
    const TClassInfo* itemClass = CreatableClassOf(*static_cast<const TListInfo&>(list->PropertyType()).ItemClass());
    const TPropertyInfo* marker = MarkerOf(*itemClass);
    // a record may hold items of its own in its lists from the start: they travel as well
    const auto markers = [&](TObject& AOwner) {
      auto* items = list->Reference<TObjectListBase>(AOwner);
      std::string text;
      for (std::size_t i = 0; i < items->Count(); ++i)
        if (items->ObjectAt(i)->InheritsFrom(*itemClass))
          text += marker->GetString(*items->ObjectAt(i)) + ";";
      return text;
    };
    const std::string expected = markers(*source), got = markers(*read);
    if (got != expected)
      failure += " " + list->Name() + " holds [" + got + "] instead of [" + expected + "]";
  }
  return failure.empty() ? failure : failure + " from " + xml;
}

class TwoLists : public TKeyholdTest {};

TEST_F(TwoLists, EveryRecordWithTwoListsOfOneItemClassKeepsBothThroughEveryMapper) {
  const auto candidates = Candidates();
  std::vector<std::string> names;
  for (const auto& c : candidates)
    names.push_back(c.Class->Name());
  for (const char* expected : {"TAssetType", "TACLObject"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  for (const TCandidate& candidate : candidates) {
    EXPECT_EQ("", RoundTrip<TSerializerObjectMapper>(candidate)) << candidate.Class->Name();
    EXPECT_EQ("", RoundTrip<TSerializerObjectMapperWithExplicitListName>(candidate)) << candidate.Class->Name();
  }
}

} // namespace
} // namespace quil::test
