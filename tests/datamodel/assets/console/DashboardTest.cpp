/*
 * Checks the dashboard records: round trips, widget IDs derived from class names, configurations,
 * value lists, counters and the layout tree. A common thread is Assign, which has to make deep
 * copies, take over the source's configuration class, cope with being repeated or given its own
 * object, and leave the source untouched. The tree tests add the ownership rules: a list owns its
 * elements and keeps their parent links in step. SampleLayout builds the small tree that the
 * layout tests share.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "datamodel/assets/dashboard/DashboardData.h"
#include "datamodel/assets/dashboard/DashboardLayout.h"
#include "datamodel/assets/dashboard/HelpdeskDashboard.h"
#include "datamodel/assets/dashboard/JobLogDashboard.h"
#include "platform/rtl/TextCompare.h"
#include "tests/datamodel/assets/console/ConsoleRecordsTest.h"
#include "tests/datamodel/assets/kernel/PeerTool.h"

namespace quil {
namespace {

TEST(DashboardClasses, SurviveXmlAndCloneStateEqual) {
  for (const char* name : {"TDashboardConfiguration",
                           "TDashboardData",
                           "TConfigurableDashboardData",
                           "TClientDashboardData",
                           "THDAssigneeStateCountDashboardData",
                           "THDAssigneeCountDashboardData",
                           "THDAssigneeDashboardData",
                           "THDTicketsClosedOpenDashboardConfiguration",
                           "THDTicketsClosedOpenDashboardDataValue",
                           "THDTicketsClosedOpenDashboardData",
                           "THDTopCategoriesDashboardConfiguration",
                           "THDTopCategoriesDashboardDataValue",
                           "THDTopCategoriesDashboardData",
                           "THDOldestOpenTicketsDashboardConfiguration",
                           "THDTicketDashboardData",
                           "THDOldestOpenTicketsDashboardData",
                           "THDCreatorTypeDashboardConfiguration",
                           "THDCreatorTypeDashboardDataValue",
                           "THDCreatorTypeDashboardData",
                           "TGeneralData",
                           "TTodayJobs",
                           "TStatusLastSevenDays",
                           "TJobResultsLastSevenDays",
                           "TExecutionData",
                           "TLastExecutions",
                           "TLayoutElement",
                           "THierarchyLayoutElement",
                           "TLayoutSpan",
                           "TLayoutCell",
                           "TDashboardLayoutCell",
                           "TLayoutDefinition",
                           "TDashboardLayout",
                           "TDashboardLayoutTemplateOverview",
                           "TDashboardLayoutTemplate"})
    test::ExpectXmlAndCloneStateEqual(name);
  // the registration records are not documents; they travel by Clone only
  for (const char* name : {"TWidgetRegistrationData", "TClientWidgetRegistrationData"}) {
    auto a = FindClass(name)->Create();
    // The unchecked cast to TWidgetRegistrationData serves both names, so a name added to this
    // loop must derive from it.
    auto& r = static_cast<TWidgetRegistrationData&>(*a);
    r.SetDescription("Tickets");
    r.SetRequiredActionId("{A}");
    r.SetIconName("Ico");
    auto c = r.Clone();
    EXPECT_TRUE(c->IsStateEqualTo(r)) << name;
    // Clone is called through the base reference and still has to create the class of the actual
    // object.
    EXPECT_EQ(&c->ClassInfo(), &r.ClassInfo());
    // The image name does not follow the icon name set above; it reads the same for both classes.
    EXPECT_EQ(c->GetImageName(), "Ico_Information");
  }
}

// The widget ID is a version 5 UUID, computed from a fixed namespace and the class name, so the
// same class gets the same ID in each run. Python's uuid module serves as an independent
// implementation. Renaming a class, or changing the namespace, would change its ID.
TEST(DashboardWidgetId, AgreesWithPythonAndIsStablePerClass) {
  const std::vector<std::string> names{"THDAssigneeDashboardData", "TGeneralData", "THDTopCategoriesDashboardData",
                                       "TLastExecutions"};
  // With -c, Python puts "-c" into sys.argv[0], so the names appended below start at index 1. The
  // script prints one upper-case UUID per name.
  std::vector<std::string> args{"python3", "-c",
                                "import sys, uuid\n"
                                "for n in sys.argv[1:]: print(str(uuid.uuid5(uuid.UUID("
                                "'9d227dd3-0162-46cf-afe5-06e9b56b8304'), n)).upper())"};
  args.insert(args.end(), names.begin(), names.end());
  std::string python;
  ASSERT_TRUE(test::RunTool(args, python));
  // The output is matched by position: line one belongs to the first name, and so on.
  std::istringstream lines(python);
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    std::string expected;
    std::getline(lines, expected);
    auto a = FindClass(name)->Create();
    auto b = FindClass(name)->Create();
    const auto& d = static_cast<TDashboardData&>(*a);
    // The record adds the braces; Python prints the bare UUID.
    EXPECT_EQ(d.GetWidgetId(), "{" + expected + "}");
    EXPECT_EQ(d.GetID(), d.GetWidgetId()) << "a new record is identified by its widget ID";
    // Two instances of one class share the ID until one is given its own.
    EXPECT_EQ(static_cast<TDashboardData&>(*b).GetID(), d.GetID());
  }
  EXPECT_NE(TGeneralData().GetID(), TTodayJobs().GetID());
  TGeneralData g;
  g.SetID("{OWN}");
  EXPECT_EQ(g.GetID(), "{OWN}");
  TGeneralData h;
  h.Assign(g);
  EXPECT_EQ(h.GetID(), "{OWN}") << "an assigned ID replaces the widget ID";
}

TEST(DashboardConfiguration, DefaultsAndReplacementByTheSourcesClass) {
  THDTopCategoriesDashboardData top;
  EXPECT_EQ(top.Config().GetCount(), 5);
  EXPECT_EQ(top.Config().GetKind(), THDTopCategoriesKind::tcToday);

  // a configuration of another class is replaced by one of the source's class
  THDTicketsClosedOpenDashboardData source;
  source.Config().SetKind(THDTicketsClosedOpenKind::coLast30Days);
  // The target is of the general configurable class, so the configuration's class can come only
  // from the source.
  TConfigurableDashboardData target;
  target.Assign(source);
  auto* config = dynamic_cast<THDTicketsClosedOpenDashboardConfiguration*>(target.GetConfiguration());
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->GetKind(), THDTicketsClosedOpenKind::coLast30Days);
  // The configuration is a copy, so each record can own and free its own.
  EXPECT_NE(config, &source.Config());
}

TEST(DashboardValues, AssignCopiesListsAndLeavesTheSourceIntact) {
  // Each record gets one list entry with a non-default value, so both a lost entry and an entry
  // copied without its content break the equality. The assignee record goes one level deeper, with
  // a list inside a list entry.
  THDTicketsClosedOpenDashboardData closedOpen;
  closedOpen.GetValues().Emplace().SetTicketsOpen(3);
  THDTopCategoriesDashboardData top;
  top.GetValues().Emplace().SetCount(4);
  THDCreatorTypeDashboardData creator;
  creator.GetValues().Emplace().SetTicketCreator(TTicketCreator::tcEMail);
  THDAssigneeDashboardData assignee;
  auto& count = assignee.GetAssigneeCount().Emplace();
  count.SetID("{U1}");
  count.GetStateCount().Emplace().SetCount(2);
  TLastExecutions last;
  last.GetItems().Emplace().SetExecutions(9);
  THDOldestOpenTicketsDashboardData oldest;
  oldest.GetTickets().Emplace().SetCaption("Printer");

  for (TQuilData* source : std::initializer_list<TQuilData*>{&closedOpen, &top, &creator, &assignee, &last, &oldest}) {
    SCOPED_TRACE(source->ClassName());
    auto copy = source->Clone();
    EXPECT_TRUE(copy->IsStateEqualTo(*source));
    EXPECT_TRUE(source->IsStateEqualTo(*copy)) << "the source keeps its values";
    auto again = source->Clone();
    // The target is already filled here. An Assign that only appended would end with two entries
    // instead of one, and a self-assignment that cleared its list first would end with none.
    again->Assign(*source);
    again->Assign(*again);
    EXPECT_TRUE(again->IsStateEqualTo(*source)) << "assigning twice or from itself keeps the values";
  }
}

TEST(DashboardJobLogs, AssignCopiesEveryCounter) {
  TGeneralData source;
  int n = 1;
  // Each integer property gets its own number from 1 upwards, so a counter that is skipped or
  // copied into its neighbour shows up as a wrong value.
  for (const auto& p : source.ClassInfo().OwnProperties())
    if (p->PropertyType().Kind() == TTypeKind::tkInteger)
      p->SetOrdinal(source, n++);
  // The counter ends one past the last number given, so 13 means 12 integer properties. Adding one
  // to the class changes this figure.
  ASSERT_EQ(n, 13);
  TGeneralData target;
  target.Assign(source);
  for (const auto& p : source.ClassInfo().OwnProperties()) {
    if (p->PropertyType().Kind() == TTypeKind::tkInteger) {
      EXPECT_EQ(p->GetOrdinal(target), p->GetOrdinal(source)) << p->Name();
    }
  }
  EXPECT_TRUE(target.IsStateEqualTo(source));
}

// span(cell, span(cell))
std::unique_ptr<TLayoutDefinition> SampleLayout() {
  // Add takes ownership and returns the element as its base type, hence the casts back to the
  // class just created. The configuration passes to the cell in the same way.
  auto root = std::make_unique<TLayoutDefinition>();
  auto& cell = static_cast<TDashboardLayoutCell&>(root->GetElements().Add(std::make_unique<TDashboardLayoutCell>()));
  cell.SetWidgetClassId("{W}");
  cell.SetConfiguration(std::make_unique<THDTopCategoriesDashboardConfiguration>());
  auto& span = static_cast<TLayoutSpan&>(root->GetElements().Add(std::make_unique<TLayoutSpan>()));
  span.SetSize(2);
  span.GetElements().Add(std::make_unique<TDashboardLayoutCell>());
  return root;
}

TEST(DashboardLayoutTree, AssignCopiesTheWholeTreeAndSharesNothing) {
  auto source = SampleLayout();
  TLayoutDefinition target;
  target.Assign(*source);
  // The second Assign meets a filled tree and has to replace it; appending would give four
  // elements instead of two.
  target.Assign(*source);
  ASSERT_EQ(target.GetElements().Count(), 2u);
  EXPECT_TRUE(target.IsStateEqualTo(*source));
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NE(target.GetElements()[i], source->GetElements()[i]);
    // Copied elements must point to their new parent. A link left on the source would dangle once
    // the source is freed.
    EXPECT_EQ(target.GetElements()[i]->GetParentElement(), &target);
  }
  auto* innerSpan = static_cast<TLayoutSpan*>(target.GetElements()[1]);
  // HasParent looks beyond the direct parent: the cell sits in innerSpan, which sits in target.
  EXPECT_TRUE(innerSpan->GetElements()[0]->HasParent(&target));
  EXPECT_FALSE(innerSpan->GetElements()[0]->HasParent(source.get()));
  // Equals tests identity, unlike IsStateEqualTo, so an exact copy is still a different element.
  EXPECT_FALSE(target.GetElements()[0]->Equals(*source->GetElements()[0])) << "elements are equal only to themselves";

  target.Assign(target);
  EXPECT_EQ(target.GetElements().Count(), 2u) << "self-assignment does nothing";

  // a subtree of the target's own tree is copied before the target's elements are freed
  target.Assign(*innerSpan);
  // The target had two elements and now holds the copy of the span's single cell, along with the
  // span's size of 2. innerSpan pointed into the freed tree and must not be used from here on.
  ASSERT_EQ(target.GetElements().Count(), 1u);
  EXPECT_EQ(target.GetSize(), 2);
}

TEST(DashboardLayoutTree, ParentLinksFollowTheLists) {
  TLayoutSpan a, b;
  auto& cell = a.GetElements().Add(std::make_unique<TLayoutCell>());
  EXPECT_EQ(cell.GetParentElement(), &a);
  // Extract hands ownership back to the caller and clears the parent link, so the element can move
  // to another list without being freed.
  auto extracted = a.GetElements().Extract(&cell);
  EXPECT_EQ(extracted->GetParentElement(), nullptr);
  auto& moved = b.GetElements().Add(std::move(extracted));
  EXPECT_EQ(moved.GetParentElement(), &b);
  {
    auto& doomed = b.GetElements().Add(std::make_unique<TLayoutCell>());
    // Deleting an owned element directly works only because its destructor takes it out of the
    // list; otherwise Clear below would free it a second time.
    delete &doomed; // leaves its parent's list first
  }
  EXPECT_EQ(b.GetElements().Count(), 1u);
  // Clear frees the elements, so the reference held in moved is dead afterwards.
  b.GetElements().Clear();
  EXPECT_EQ(b.GetElements().Count(), 0u);
}

TEST(DashboardLayoutCell, ConfigurationFollowsTheSource) {
  TDashboardLayoutCell withConfig, withOther, without;
  withConfig.SetConfiguration(std::make_unique<THDTopCategoriesDashboardConfiguration>());
  static_cast<THDTopCategoriesDashboardConfiguration*>(withConfig.GetConfiguration())->SetCount(9);
  withConfig.SetDataID("{D}");
  withOther.SetConfiguration(std::make_unique<THDCreatorTypeDashboardConfiguration>());
  // The target holds a configuration of another class, so copying values into it is not enough; it
  // has to be replaced by the source's kind.
  withOther.Assign(withConfig);
  auto* config = dynamic_cast<THDTopCategoriesDashboardConfiguration*>(withOther.GetConfiguration());
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->GetCount(), 9);
  EXPECT_EQ(withOther.GetDataID(), "{D}");
  // A missing configuration is copied as well: the target loses the one it had.
  withOther.Assign(without);
  EXPECT_EQ(withOther.GetConfiguration(), nullptr);
}

TEST(DashboardLayoutRecords, LayoutFollowsIdAndTemplateLayoutMayBeAbsent) {
  TDashboardLayout layout;
  layout.SetID("{L}");
  EXPECT_EQ(layout.GetLayout().GetID(), "{L}");
  // The temporary tree is gone after this statement, which is fine because Assign copies it.
  layout.GetLayout().Assign(*SampleLayout());
  TDashboardLayout copy;
  copy.Assign(layout);
  EXPECT_TRUE(copy.IsStateEqualTo(layout));

  // TDashboardLayout has a layout from the start, whereas a template returns a pointer that may be
  // null, so its Assign has to handle both cases.
  TDashboardLayoutTemplate withLayout, empty, target;
  withLayout.SetLayout(SampleLayout());
  target.Assign(withLayout);
  ASSERT_NE(target.GetLayout(), nullptr);
  EXPECT_NE(target.GetLayout(), withLayout.GetLayout());
  EXPECT_TRUE(target.IsStateEqualTo(withLayout));
  // Assigning from a template without a layout removes the target's layout instead of keeping the
  // old one.
  target.Assign(empty);
  EXPECT_EQ(target.GetLayout(), nullptr);
  // The key comes from the class itself; nothing in this test sets it.
  EXPECT_EQ(target.GetDataVersionKey(), "{AC9DA8F3-4B69-403D-AC8C-B30302B76E00}");
}

} // namespace
} // namespace quil
