// Documents that nest records deeper than the nesting limit are refused with a clear error
// instead of running the reader out of stack; the records' own walks of their trees stay
// within the same limit.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/assets/dashboard/DashboardLayout.h"
#include "datamodel/assets/filtergroups/FilterGroups.h"
#include "tests/support/XmlRoundTrip.h"

namespace quil::test {
namespace {

// AXml with its deepest element of the name ANested nested into itself, through its list node
// AList, until ADepth such elements are stacked.
std::string Deepened(const std::string& AXml, const char* ANested, const char* AList, int ADepth) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(AXml.c_str()));
  pugi::xml_node deepest;
  std::function<void(pugi::xml_node)> find = [&](pugi::xml_node n) {
    for (auto c = n.first_child(); c; c = c.next_sibling()) {
      if (std::strcmp(c.name(), ANested) == 0)
        deepest = c;
      find(c);
    }
  };
  find(doc);
  EXPECT_TRUE(deepest && deepest.child(AList)) << AXml;
  pugi::xml_document templateDoc;
  templateDoc.append_copy(deepest);
  for (int i = 1; i < ADepth; ++i)
    deepest = deepest.child(AList).append_copy(templateDoc.first_child());
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  return out.str();
}

std::string FilterDocument(int ADepth) {
  TQueryFilter filter;
  filter.GetRootGroup().AddGroup(TFilterJoinKind::jkOr);
  return Deepened(ToXml(filter), "TQueryFilterGroup", "TQuilDataList", ADepth);
}

std::string LayoutDocument(int ADepth) {
  TLayoutDefinition layout;
  layout.GetElements().Add(std::make_unique<TLayoutSpan>());
  return Deepened(ToXml(layout), "TLayoutSpan", "TLayoutElementList", ADepth);
}

int FilterDepth(const TFilterGroup& AGroup) {
  int depth = 0;
  for (const TFilterGroup* g = &AGroup; g;) {
    ++depth;
    const TFilterGroup* next = nullptr;
    for (TQuilData* c : g->GetChildList())
      if (auto* sub = dynamic_cast<const TFilterGroup*>(c))
        next = sub;
    g = next;
  }
  return depth;
}

TEST(DeepDocuments, ARecordTreeDeeperThanTheLimitIsRefusedAndOneWithinItIsRead) {
  struct TCase {
    const char* Name;
    std::function<std::string(int)> Document;
    std::function<std::unique_ptr<TQuilData>()> Make;
  };
  const TCase cases[] = {
      {"filter groups", FilterDocument, [] { return std::make_unique<TQueryFilter>(); }},
      {"layout spans", LayoutDocument, [] { return std::make_unique<TLayoutDefinition>(); }},
  };
  for (const TCase& c : cases) {
    auto deep = c.Make();
    EXPECT_FALSE(FromXml(*deep, c.Document(20000))) << c.Name;

    auto fits = c.Make();
    const std::string xml = c.Document(20);
    ASSERT_TRUE(FromXml(*fits, xml)) << c.Name;
    auto copy = fits->Clone();
    EXPECT_TRUE(fits->IsStateEqualTo(static_cast<TQuilData&>(*copy))) << c.Name;
  }
}

TEST(DeepDocuments, TheLimitIsASetting) {
  const std::int32_t before = GetMaxDocumentDepth();
  SetMaxDocumentDepth(10);
  TQueryFilter filter;
  EXPECT_FALSE(FromXml(filter, FilterDocument(20)));
  SetMaxDocumentDepth(before);
  TQueryFilter again;
  ASSERT_TRUE(FromXml(again, FilterDocument(20)));
  EXPECT_EQ(21, FilterDepth(again.GetRootGroup()));
}

// A tree built by hand deeper than the limit: the walks that copy, compare and make the
// expression refuse it with the error; the plain visits walk it all.
TEST(DeepDocuments, TreeWalksPastTheLimitRaiseTheErrorOrWalkWithoutRecursion) {
  TQueryFilter filter;
  // the filter's own list owns the filter the item refers to
  auto& filterData =
      static_cast<TQueryStringFilterData&>(filter.GetFilterItems().Add(std::make_unique<TQueryStringFilterData>()));
  filterData.SetID("A");
  filterData.SetFieldId("{FIELD-A}");
  filterData.SetValue("x");
  TFilterGroup* group = &filter.GetRootGroup();
  for (int i = 0; i < 200; ++i)
    group = &group->AddGroup(TFilterJoinKind::jkAnd);
  group->AddFilterItem(&filterData);
  int nodes = 0;
  filter.GetRootGroup().ForEachNode([&](TQuilData&) { ++nodes; });
  EXPECT_EQ(201, nodes);
  TQueryFilterGroup copy;
  EXPECT_THROW(copy.Assign(filter.GetRootGroup()), EDocumentTooDeep);
  EXPECT_THROW(filter.GetRootGroup().IsStateEqualTo(filter.GetRootGroup()), EDocumentTooDeep);
  filter.GetRootGroup().BindTable("Clients", "ClientId");
  EXPECT_THROW(filter.GetExpression(), EDocumentTooDeep);

  TLayoutDefinition layout;
  THierarchyLayoutElement* span = &layout;
  for (int i = 0; i < 200; ++i) {
    auto& added = span->GetElements().Add(std::make_unique<TLayoutSpan>());
    span = &static_cast<TLayoutSpan&>(added);
  }
  EXPECT_THROW(layout.Clone(), EDocumentTooDeep);
  EXPECT_THROW(layout.IsStateEqualTo(layout), EDocumentTooDeep);
}

} // namespace
} // namespace quil::test
