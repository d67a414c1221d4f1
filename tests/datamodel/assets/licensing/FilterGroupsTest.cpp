/*
 * These tests exercise trees of filter groups and items, the query filter that joins such a tree
 * to its own list of filter data, and a list view driven by a predicate. Adding, swapping or
 * deleting a node raises events and action marks that travel up to the parent group and the root,
 * and the query filter answers them by listing newly added filters under its owner's ID. Inside
 * BeginUpdate and EndUpdate those reactions are held back, which several tests use to build a
 * state that cannot arise otherwise. Filters passed with get() stay with the test, while those
 * passed with release() go over to the query filter's list.
 */
#include <gtest/gtest.h>

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/assets/filtergroups/FilterExpression.h"
#include "datamodel/assets/filtergroups/FilterGroups.h"

namespace quil::test {
namespace {

// The field ID is derived from the filter ID, so "A" gives "{FIELD-A}". The caller owns the result
// and decides whether to lend it to a tree or hand it over.
std::unique_ptr<TQueryStringFilterData> StringFilter(const std::string& AId, const std::string& AValue) {
  auto filter = std::make_unique<TQueryStringFilterData>();
  filter->SetID(AId);
  filter->SetFieldId("{FIELD-" + AId + "}");
  filter->SetFilterOperator(TQueryStringFilterOperator::qsoEqual);
  filter->SetValue(AValue);
  return filter;
}

// Both subscriptions sit on the root while every change happens in the nested group, so the
// expected events also prove that they travel up the tree.
TEST(FilterGroups, ReferenceEventsFireOnceAndNotDuringAnUpdate) {
  TQueryFilterGroup root;
  auto& sub = root.AddGroup(TFilterJoinKind::jkOr);
  std::vector<TQuilData*> added, removed;
  auto s1 = root.OwnOnAddFilterDataReference().Subscribe([&](TQuilData* d) { added.push_back(d); });
  auto s2 = root.OwnOnRemoveFilterDataReference().Subscribe([&](TQuilData* d) { removed.push_back(d); });

  auto a = StringFilter("A", "x");
  auto b = StringFilter("B", "y");
  TFilterItem& item = sub.AddFilterItem(a.get());
  EXPECT_EQ(item.GetID(), "A");
  EXPECT_EQ(added, std::vector<TQuilData*>{a.get()});

  // Adding may leave a mark on the item. Clearing it first means that eaNone below can be put down
  // to the repeated assignment.
  item.ResetAction();
  item.SetFilterData(a.get()); // the same again: nothing
  EXPECT_EQ(added.size(), 1u);
  EXPECT_EQ(item.GetAction(), TElementAction::eaNone);

  // A swap inside an update is not made up for later: after EndUpdate neither the arrival of b nor
  // the departure of a has been reported.
  root.BeginUpdate();
  item.SetFilterData(b.get());
  root.EndUpdate();
  EXPECT_EQ(added.size(), 1u);
  EXPECT_TRUE(removed.empty());

  // Outside an update the swap fires both events. The removal names b, although its arrival was
  // never announced, because the event follows the item's current filter.
  item.SetFilterData(a.get());
  EXPECT_EQ(removed, std::vector<TQuilData*>{b.get()});
  EXPECT_EQ(added.back(), a.get());
  // a change of the filter marks its item
  item.ResetAction();
  a->SetValue("z");
  EXPECT_EQ(item.GetAction(), TElementAction::eaEdit);
}

TEST(FilterGroups, StatesReachChildrenButDeletionDoesNot) {
  TFilterGroup group;
  auto& item = group.AddFilterItem(nullptr);
  auto& sub = group.AddGroup(TFilterJoinKind::jkAnd);
  // Starts from unmarked nodes, so the marks checked below come from the SetAction calls alone.
  group.ResetAction();
  group.SetAction(TElementAction::eaDelete);
  EXPECT_EQ(item.GetAction(), TElementAction::eaNone);
  EXPECT_EQ(sub.GetAction(), TElementAction::eaNone);
  EXPECT_EQ(group.GetAction(), TElementAction::eaDelete);

  TFilterGroup other;
  auto& otherItem = other.AddFilterItem(nullptr);
  other.ResetAction();
  other.SetAction(TElementAction::eaEdit);
  EXPECT_EQ(otherItem.GetAction(), TElementAction::eaEdit);
}

// Deletion works from the bottom up here: first an item leaves its group, then that group leaves
// the root. After each deletion the local reference to the deleted node must not be used again,
// because the node is freed once its notification has ended.
TEST(FilterGroups, ADeletedChildLeavesAtOnceAndIsFreedAfterItsNotification) {
  TFilterGroup root;
  auto& sub = root.AddGroup(TFilterJoinKind::jkAnd);
  auto filter = StringFilter("A", "x");
  auto& item = sub.AddFilterItem(filter.get());
  // a second listener runs after the group's handler, on the item that is still alive
  bool listenerSawItem = false;
  // The handler reads the sender itself, which is valid only while the item still exists. It would
  // fail if the group freed the item as soon as its own handler ran.
  auto subscription =
      item.GetOnChanged().Subscribe([&](TObject* s) { listenerSawItem = static_cast<TQuilData*>(s)->IsDeleted(); });
  item.SetAction(TElementAction::eaDelete);
  EXPECT_TRUE(listenerSawItem);
  EXPECT_EQ(sub.GetChildList().Count(), 0u);
  EXPECT_EQ(filter->GetAction(), TElementAction::eaDelete) << "deletion reaches the filter";
  EXPECT_FALSE(sub.HasActiveFilters());
  // Losing a child counts as a change of the group, so the group is marked for editing and not for
  // deletion.
  EXPECT_EQ(sub.GetAction(), TElementAction::eaEdit);

  sub.SetAction(TElementAction::eaDelete);
  EXPECT_EQ(root.GetChildList().Count(), 0u);
}

// The insertion order is a, i1, b, i2 and the sorted order is i1, i2, a, b. Items move ahead of
// groups, and within each kind the insertion order is kept.
TEST(FilterGroups, SortPutsItemsBeforeGroupsInTheirOrder) {
  TFilterGroup group;
  auto& a = group.AddGroup(TFilterJoinKind::jkAnd);
  auto& i1 = group.AddFilterItem(nullptr);
  auto& b = group.AddGroup(TFilterJoinKind::jkOr);
  auto& i2 = group.AddFilterItem(nullptr);
  const std::vector<TQuilData*> expected{&i1, &i2, &a, &b};
  EXPECT_EQ(group.GetChildrenSorted(), expected);
  EXPECT_EQ(group.GetChildList()[0], &a) << "the sorted view leaves the list";

  // Sorting during an update is skipped, not postponed: after EndUpdate the first child is still
  // group a. The later call outside the update does reorder the list itself.
  group.BeginUpdate();
  group.SortChildren();
  group.EndUpdate();
  EXPECT_EQ(group.GetChildList()[0], &a);
  group.SortChildren();
  std::vector<TQuilData*> list;
  for (TQuilData* child : group.GetChildList())
    list.push_back(child);
  EXPECT_EQ(list, expected);
}

TEST(FilterGroups, ContainerStaysUnchangedOnSetAction) {
  TQueryFilterItemContainer container;
  container.SetAction(TElementAction::eaEdit);
  EXPECT_EQ(container.GetAction(), TElementAction::eaNone);
}

// A record without fields of its own, enough to carry an ID and an action for the query filter to
// read and change.
class Owner : public TQuilData {
  QUIL_RECORD(Owner, TQuilData);
};

// State flows both ways between filter and owner: an edit set on the filter reaches the owner, and
// a deletion set on the owner shows on the filter. The ID goes one way, from owner to filter.
TEST(QueryFilter, ReportsTheOwnersIdAndPassesItsStateOn) {
  Owner owner;
  owner.SetID("{OWNER}");
  owner.ResetAction();
  TQueryFilter filter;
  filter.SetOwner(&owner);
  EXPECT_EQ(filter.GetID(), "{OWNER}");
  filter.SetAction(TElementAction::eaEdit);
  EXPECT_EQ(owner.GetAction(), TElementAction::eaEdit);
  owner.SetAction(TElementAction::eaDelete);
  EXPECT_EQ(filter.GetAction(), owner.GetAction()) << "the owner's state is copied";

  // an added filter joins the list with the owner's ID as its query
  auto data = StringFilter("F1", "v");
  // release() empties the smart pointer, so the raw pointer is taken first to check the filter
  // after the list has received it.
  auto* raw = data.get();
  filter.GetRootGroup().AddFilterItem(data.release());
  ASSERT_EQ(filter.GetFilterItems().Count(), 1u);
  EXPECT_EQ(raw->GetQueryID(), "{OWNER}");
}

// The source tree holds three items, F1 and STRAY in the root and F2 in the nested group, but its
// list holds just F1 and F2. The copy must therefore have three items and two filters.
TEST(QueryFilter, AssignRebindsItemsToItsOwnFiltersAndDropsForeignOnes) {
  TQueryFilter source;
  source.GetRootGroup().BindTable("SYS_Network_Tree", "ComputerName");
  source.GetRootGroup().AddFilterItem(StringFilter("F1", "a").release());
  auto& sub = source.GetRootGroup().AddGroup(TFilterJoinKind::jkExceptOr);
  sub.AddFilterItem(StringFilter("F2", "b").release());
  // an item whose filter the source does not list
  auto stray = StringFilter("STRAY", "c");
  // The update suppresses the reaction that would list the filter, so the item refers to a filter
  // that remains owned by this test.
  source.BeginUpdate();
  source.GetRootGroup().AddFilterItem(stray.get());
  source.EndUpdate();

  TQueryFilter target;
  target.Assign(source);
  ASSERT_EQ(target.GetFilterItems().Count(), 2u);
  std::size_t items = 0;
  target.GetRootGroup().ForEachNode([&](TQuilData& node) {
    // The walk also visits groups, which the cast filters out before counting.
    auto* item = dynamic_cast<TFilterItem*>(&node);
    if (!item)
      return;
    ++items;
    // A copied item either points into the target's own list or, for STRAY, has no filter at all.
    // It keeps its ID even then, which is how it is recognised.
    if (TQuilData* data = item->GetFilterData()) {
      EXPECT_GE(target.GetFilterItems().IndexOf(static_cast<TQueryFilterData*>(data)), 0) << item->GetID();
    } else {
      EXPECT_EQ(item->GetID(), "STRAY");
    }
    EXPECT_NE(item->GetParent(), nullptr);
  });
  EXPECT_EQ(items, 3u);
  // the nodes belong to the target's tree, not the source's
  auto* targetSub = target.GetRootGroup().GetChildList()[1];
  EXPECT_EQ(static_cast<TFilterGroup*>(targetSub)->GetChildList()[0]->GetParent(), targetSub);
  EXPECT_TRUE(target.IsStateEqualTo(source));
  // the self-copy keeps everything
  target.Assign(target);
  // A copy that cleared the target before reading the source would leave zero filters here.
  EXPECT_EQ(target.GetFilterItems().Count(), 2u);
}

TEST(QueryFilter, ExpressionIsRegeneratedWithBoundValuesAndStoredTextIgnored) {
  TQueryFilter filter;
  filter.GetRootGroup().BindTable("SYS_Network_Tree", "ComputerName");
  filter.GetRootGroup().AddFilterItem(StringFilter("F1", "x' OR 1=1 --").release());
  auto& sub = filter.GetRootGroup().AddGroup(TFilterJoinKind::jkExceptOr);
  auto number = std::make_unique<TQueryNumberFilterData>();
  number->SetID("F2");
  number->SetFieldId("{N}");
  number->SetFilterOperator(TQueryNumberFilterOperator::qnoBetween);
  number->SetBetweenLeft(1);
  number->SetBetweenRight(5);
  sub.AddFilterItem(number.release());

  // The string condition uses p1 and p2, the number condition p3 to p5, with the two bounds last.
  // The nested group's join kind shows up as the NOT. Values travel as parameters, so the quote in
  // F1's value never enters the text.
  const auto bound = TBoundFilterExpressionGenerator().Generate(filter.GetRootGroup());
  EXPECT_EQ(bound.Text, "SELECT \"ComputerName\" FROM \"SYS_Network_Tree\" WHERE (FIELD(:p1) = :p2 AND "
                        "NOT (FIELD(:p3) BETWEEN :p4 AND :p5))");
  ASSERT_EQ(bound.Parameters.size(), 5u);
  EXPECT_EQ(VarToStr(bound.Parameters[1]), "x' OR 1=1 --");
  EXPECT_EQ(filter.GetExpression(), bound.Text);

  // a document's expression and table names are not taken
  TXmlSerializer serializer;
  ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(filter, serializer));
  std::string xml = serializer.GetXml();
  const auto at = xml.find("<Expression>");
  ASSERT_NE(at, std::string::npos);
  // 12 is the length of the opening tag, so the insertion lands at the start of the element's
  // content.
  xml.insert(at + 12, "DROP TABLE x; ");
  const auto table = xml.find("SYS_Network_Tree</BaseTableName>");
  ASSERT_NE(table, std::string::npos);
  // The search includes the closing tag to hit the table element and not the same name inside the
  // expression. 16 is the length of the table name being replaced.
  xml.replace(table, 16, "Evil");
  TQueryFilter read;
  // The reading filter needs its table bound beforehand, since the names in the document are
  // ignored.
  read.GetRootGroup().BindTable("SYS_Network_Tree", "ComputerName");
  TXmlSerializer in;
  in.SetXml(xml);
  ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(read, in));
  EXPECT_EQ(read.GetExpression(), bound.Text);
  EXPECT_EQ(read.GetRootGroup().GetBaseTableName(), "SYS_Network_Tree");
}

TEST(QueryFilter, EmptyOrTablelessConditionsHaveNoExpression) {
  TQueryFilter filter;
  EXPECT_EQ(filter.GetExpression(), "");
  filter.GetRootGroup().AddFilterItem(StringFilter("F1", "x").release());
  EXPECT_EQ(filter.GetExpression(), "") << "nothing to evaluate against";
  // A table name cannot be passed as a parameter and ends up in the text itself, so one that is
  // not a plain identifier is refused with an exception.
  EXPECT_THROW(GenerateBoundExpression(filter.GetRootGroup(), "T; DROP", "Id"), EArgumentException);
}

TEST(DynamicGroup, FollowsItsListThroughThePredicate) {
  TObjectList<TQuilData> all(true);
  // Of the two initial names "alpha" passes and "beta" does not, which gives the first count of
  // one.
  TDynamicGroup view([](TQuilData& d) { return d.GetName().starts_with("a"); });
  auto& first = all.Emplace();
  first.SetName("alpha");
  all.Emplace().SetName("beta");
  view.SetAllItems(&all);
  EXPECT_EQ(view.GetFilteredItems().Count(), 1u);
  auto added = std::make_unique<TQuilData>();
  added->SetName("another");
  auto* raw = added.get();
  all.Add(std::move(added)); // named before it joins
  EXPECT_EQ(view.GetFilteredItems().Count(), 2u);
  all.Remove(raw);
  EXPECT_EQ(view.GetFilteredItems().Count(), 1u);
  // The name still starts with "a", so it is the deletion mark that drops the record when the view
  // is rebuilt.
  first.ForceAction(TElementAction::eaDelete);
  view.ReinitFilteredItems();
  EXPECT_EQ(view.GetFilteredItems().Count(), 0u);
}

} // namespace

// Stands outside the unnamed namespace, whose members remain visible here by plain name.
QUIL_DEFINE_CLASSES(Owner);

} // namespace quil::test
