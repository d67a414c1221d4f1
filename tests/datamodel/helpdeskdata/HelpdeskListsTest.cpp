// Categories, resolutions, optional fields and text modules: their tables and the rules of
// their own that a table cannot show.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/common/UpdateScope.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/config/helpdeskdata/HelpdeskLists.h"
#include "tests/datamodel/sections/SectionTable.h"
#include "tests/support/XmlRoundTrip.h"

namespace quil::test {
namespace {

using enum TElementAction;

// DefaultResolutionId appears again in the slot after its fields; it is worked out from the
// resolutions and left out of the XML, as a later test shows. The rows with empty braces belong to
// records that hold nothing but lists, which have tests of their own below.
TEST(HelpdeskLists, EveryRecordMatchesItsTable) {
  const std::vector<TRecordCase> cases = {
      {"TCategory", {{"Caption_en", ""}, {"Caption_de", ""}}},
      {"TCategoryConfig", {{"CategoriesAreExpandedByDefault", "true"}}},
      {"TResolution",
       {{"Caption_en", ""},
        {"Caption_de", ""},
        {"IsResolutionDeleted", "false"},
        {"Quantifier", "0"},
        {"IsDefaultResolution", "false"}}},
      {"TResolutionsConfig",
       {{"AreResolutionsEnabled", "false"}, {"IsCommentRequiredToCloseTicket", "false"}, {"DefaultResolutionId", ""}},
       {"DefaultResolutionId"}},
      {"TOptionalFieldsConfig", {}},
      {"TTextModule", {{"Text", ""}}},
      {"TTextModuleConfig", {}},
  };
  for (const auto& c : cases)
    CheckRecordCase(c);
}

// A category tree: P with child C, C with grandchild G.
struct TCategoryTree {
  // Config owns the categories. P points into it and is valid as long as the category stays in the
  // list.
  TCategoryConfig Config;
  TCategory* P;
  int PChanged = 0;
  // Declared after Config, so it is destroyed first and the subscription ends before the category
  // it listens to. Its handler captures this, so the struct must not be copied or moved.
  TSubscription Counter;
  TCategoryTree() {
    P = &Config.GetCategories().Emplace();
    P->SetID("{P}");
    Counter = P->GetOnChanged().Subscribe([this](TObject*) { ++PChanged; });
  }
};

TEST(HelpdeskLists, ChangesAnywhereInACategoryTreeSurfaceAtItsTop) {
  TCategoryTree t;
  // A child takes its parent's ID when it is added: P already has "{P}", so the link is there at
  // once.
  auto& c = t.P->GetSubCategories().Emplace();
  EXPECT_EQ(c.GetParentId(), "{P}");
  EXPECT_EQ(c.GetAction(), eaMove) << "the parent link is an edit of the child";
  EXPECT_EQ(c.GetParent(), t.P);
  EXPECT_GT(t.PChanged, 0);

  // The ID must be set before the grandchild is added, because that is when the grandchild picks
  // up its ParentId.
  c.SetID("{C}");
  auto& g = c.GetSubCategories().Emplace();
  EXPECT_EQ(g.GetParentId(), "{C}");
  // The reset reaches down to the grandchild, so any mark or event after it comes from the caption
  // change.
  t.Config.ResetAction();
  EXPECT_EQ(g.GetAction(), eaNone);

  t.PChanged = 0;
  g.SetCaption_en("Printers");
  EXPECT_GT(t.PChanged, 0) << "a grandchild's caption";
  EXPECT_EQ(t.Config.GetAction(), eaEdit);

  // once removed, a category no longer reaches its former parent
  auto removed = t.P->GetSubCategories().Extract(&c);
  // The extracted pointer now owns C and, through it, G, so both references can still be used.
  // Neither change may be counted at P.
  t.PChanged = 0;
  removed->SetCaption_de("Drucker");
  g.SetCaption_de("Drucker");
  EXPECT_EQ(t.PChanged, 0);

  // in an update the tree stays silent
  auto& d = t.P->GetSubCategories().Emplace();
  // Adding the child raised events of its own, so the count starts again here.
  t.PChanged = 0;
  {
    TUpdateScope update(*t.P);
    d.SetCaption_en("Screens");
  }
  // Checked after the scope has closed: the end of the update does not deliver the held-back
  // change either.
  EXPECT_EQ(t.PChanged, 0);
}

// Three levels are used because a copy, comparison or reset that handled just the direct children
// would pass with two.
TEST(HelpdeskLists, CategoryTreesCopyCompareAndResetAtEveryDepth) {
  TCategoryConfig source;
  auto& p = source.GetCategories().Emplace();
  p.SetID("{P}");
  p.SetCaption_en("Hardware");
  auto& c = p.GetSubCategories().Emplace();
  c.SetID("{C}");
  auto& g = c.GetSubCategories().Emplace();
  g.SetID("{G}");
  g.SetCaption_en("Printers");
  source.SetShowCategoriesFullExpanded(false);

  TCategoryConfig copy;
  copy.Assign(source);
  EXPECT_TRUE(copy.IsStateEqualTo(source));
  auto& copied = *copy.GetCategories()[0]->GetSubCategories()[0]->GetSubCategories()[0];
  EXPECT_EQ(copied.GetCaption_en(), "Printers");
  // The captions differ by one letter's case, three levels down, and that must be enough to make
  // the trees unequal.
  copied.SetCaption_en("printers");
  EXPECT_FALSE(copy.IsStateEqualTo(source)) << "a grandchild's caption, case-sensitively";

  // The XML is taken before the deletion further down, so the tree read from it stays a complete
  // one to compare with.
  const std::string xml = ToXml(source);
  TCategoryConfig read;
  ASSERT_TRUE(FromXml(read, xml));
  EXPECT_TRUE(read.IsStateEqualTo(source)) << xml;
  EXPECT_EQ(read.GetCategories()[0]->GetSubCategories()[0]->GetSubCategories()[0]->GetParentId(), "{C}");

  // Deleting only marks the category: it is still in its list, with the same contents, yet the
  // comparison fails.
  g.SetAction(eaDelete);
  EXPECT_FALSE(source.IsStateEqualTo(read)) << "a deleted category is never equal";
  // The reset carries out the deletion by dropping marked categories, and clears the marks of the
  // others. The reference g is dangling from here on.
  source.ResetAction();
  EXPECT_TRUE(c.GetSubCategories().Empty());
  EXPECT_EQ(c.GetAction(), eaNone);
  EXPECT_EQ(source.GetAction(), eaNone);
}

// Resolutions R0, R1, ... named by position.
struct TResolutions {
  TResolutionsConfig Config;
  // The index is the order of creation, not the place in the list: after a move, R[0] is still
  // "{R0}". The pointers do not own, so an entry must not be used once its resolution has been
  // removed.
  std::vector<TResolution*> R;
  explicit TResolutions(std::size_t ACount, const std::vector<std::size_t>& ADeleted = {}) {
    for (std::size_t i = 0; i < ACount; ++i) {
      auto LItem = std::make_unique<TResolution>();
      LItem->SetID("{R" + std::to_string(i) + "}");
      // The mark is set before the resolution joins the list, so the numbering done on adding
      // already knows it as deleted.
      if (std::find(ADeleted.begin(), ADeleted.end(), i) != ADeleted.end())
        LItem->ForceAction(eaDelete);
      R.push_back(&Config.GetResolutions().Add(std::move(LItem)));
    }
  }
  // Lists the items in list order, each followed by a blank, so expected strings need the trailing
  // blank too.
  std::string Quantifiers() const {
    std::string LText;
    for (TResolution* LItem : Config.GetResolutions())
      LText += LItem->GetID() + "=" + std::to_string(LItem->GetQuantifier()) + " ";
    return LText;
  }
};

TEST(HelpdeskLists, QuantifiersFollowTheListOrder) {
  // Numbers count live items from 0. With R1 deleted, R0 gets 0, R1 gets 1 without using it up,
  // and R2 gets 1 as well. Moving index 2 to 0 gives the order R2, R0, R1, numbered 0, 1, 2.
  const struct {
    const char* Name;
    std::size_t Count;
    std::vector<std::size_t> Deleted;
    std::function<void(TResolutions&)> Change;
    const char* Quantifiers;
  } cases[] = {
      {"a deleted one takes the next live number", 3, {1}, [](TResolutions&) {}, "{R0}=0 {R1}=1 {R2}=1 "},
      {"a move renumbers",
       3,
       {},
       [](TResolutions& r) { r.Config.GetResolutions().Move(2, 0); },
       "{R2}=0 {R0}=1 {R1}=2 "},
      {"a removal renumbers",
       3,
       {},
       [](TResolutions& r) { r.Config.GetResolutions().Remove(r.R[0]); },
       "{R1}=0 {R2}=1 "},
      {"an extraction renumbers",
       2,
       {},
       [](TResolutions& r) { auto LGone = r.Config.GetResolutions().Extract(r.R[0]); },
       "{R1}=0 "},
      {"nothing is renumbered in an update",
       2,
       {},
       [](TResolutions& r) {
         // The move changes the order but the old numbers stay, so R1 leads with 1. The string is
         // read after the scope has closed, so ending the update does not renumber either.
         TUpdateScope LUpdate(r.Config);
         r.Config.GetResolutions().Move(1, 0);
       },
       "{R1}=1 {R0}=0 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TResolutions r(c.Count, c.Deleted);
    c.Change(r);
    EXPECT_EQ(r.Quantifiers(), c.Quantifiers);
  }
}

TEST(HelpdeskLists, OneResolutionIsTheDefault) {
  TResolutions r(3);
  // R0 starts as the default so that the next change has a flag to take away; the reset then
  // clears the marks this left.
  r.R[0]->SetIsDefaultResolution(true);
  r.Config.ResetAction();
  std::vector<TObject*> fired;
  auto counter =
      r.Config.GetOnDefaultResolutionChanged().Subscribe([&](TObject* ASender) { fired.push_back(ASender); });

  r.R[2]->SetIsDefaultResolution(true);
  EXPECT_FALSE(r.R[0]->GetIsDefaultResolution());
  EXPECT_FALSE(r.R[1]->GetIsDefaultResolution());
  EXPECT_TRUE(r.R[2]->GetIsDefaultResolution());
  EXPECT_EQ(r.Config.GetDefaultResolutionId(), "{R2}");
  // Two flags changed but the event fired once, with the new default as its sender.
  EXPECT_EQ(fired, std::vector<TObject*>{r.R[2]});
  EXPECT_EQ(r.R[2]->GetAction(), eaEdit);
  // the former default lost its flag, which must be stored too; the third changed nothing
  EXPECT_EQ(r.R[0]->GetAction(), eaEdit);
  EXPECT_EQ(r.R[1]->GetAction(), eaNone);
  EXPECT_EQ(r.Config.GetAction(), eaEdit);

  // a resolution that joins as the default names it without clearing the others
  auto joining = std::make_unique<TResolution>();
  joining->SetID("{J}");
  {
    // The flag is set while the resolution is in no list yet, so no configuration can react to it
    // before Add.
    TUpdateScope update(*joining);
    joining->SetIsDefaultResolution(true);
  }
  TResolution& joined = r.Config.GetResolutions().Add(std::move(joining));
  EXPECT_EQ(r.Config.GetDefaultResolutionId(), "{J}");
  // For the moment two resolutions carry the flag, R2 and the joined one, while the
  // configuration's ID names the joined one.
  EXPECT_TRUE(r.R[2]->GetIsDefaultResolution());
  EXPECT_EQ(fired.size(), 1u);

  // clearing the default's own flag sets it again and makes it the only default
  r.Config.ResetAction();
  // A default can't be switched off, only replaced by setting the flag on another. The attempt
  // also clears the flag that R2 still had and fires the event for the joined resolution.
  joined.SetIsDefaultResolution(false);
  EXPECT_TRUE(joined.GetIsDefaultResolution());
  EXPECT_EQ(r.Config.GetDefaultResolutionId(), "{J}");
  EXPECT_FALSE(r.R[2]->GetIsDefaultResolution());
  EXPECT_EQ(r.R[2]->GetAction(), eaEdit);
  EXPECT_EQ(fired, (std::vector<TObject*>{r.R[2], &joined}));

  // a removed resolution no longer takes part
  auto removed = r.Config.GetResolutions().Extract(r.R[0]);
  // The extracted resolution is no longer observed, so its flag neither clears the current default
  // nor fires the event.
  removed->SetIsDefaultResolution(true);
  EXPECT_TRUE(joined.GetIsDefaultResolution());
  EXPECT_EQ(fired.size(), 2u);
}

TEST(HelpdeskLists, LoadedResolutionsTakeTheOrderOfTheirQuantifiers) {
  TResolutions stored(3);
  {
    // Numbers may differ from the list order only within an update. The list stays R0, R1, R2
    // while the numbers become 2, 0, 1.
    TUpdateScope update(stored.Config);
    stored.R[0]->SetQuantifier(2);
    stored.R[1]->SetQuantifier(0);
    stored.R[2]->SetQuantifier(1);
    stored.R[2]->SetIsDefaultResolution(true);
  }
  const std::string xml = ToXml(stored.Config);
  EXPECT_EQ(xml.find("DefaultResolutionId"), std::string::npos) << "derived, not stored";

  TResolutionsConfig loaded;
  {
    // Adding outside an update numbers items by position, which would overwrite the stored 2, 0, 1
    // with 0, 1, 2 before they could be used for sorting.
    TUpdateScope update(loaded);
    ASSERT_TRUE(FromXml(loaded, xml));
  }
  // Must follow the loading: it sorts the list by the stored numbers, giving R1, R2, R0.
  loaded.AfterLoad();
  std::string order;
  for (TResolution* item : loaded.GetResolutions())
    order += item->GetID() + "=" + std::to_string(item->GetQuantifier()) + " ";
  EXPECT_EQ(order, "{R1}=0 {R2}=1 {R0}=2 ");
  EXPECT_EQ(loaded.GetDefaultResolutionId(), "{R2}");
  // the change event is back on after sorting
  loaded.GetResolutions().Move(0, 2);
  // After the move the order is R2, R0, R1. R1 had 0 and now has 2, which shows that renumbering
  // works again.
  EXPECT_EQ(loaded.GetResolutions()[2]->GetQuantifier(), 2);
  EXPECT_EQ(loaded.GetResolutions()[0]->GetQuantifier(), 0);
}

TEST(HelpdeskLists, AssignedResolutionsEndInTheSourcesOrder) {
  TResolutions source(3);
  source.Config.SetAreResolutionsEnabled(true);
  source.R[1]->SetIsDefaultResolution(true);
  TResolutions target(4);
  TResolution* kept = target.R[2];
  // The target now runs R1, R2, R3, R0. Assign has to restore the source's order and drop R3,
  // which the source does not have.
  target.Config.GetResolutions().Move(0, 3);
  target.Config.Assign(source.Config);
  std::string order;
  for (TResolution* item : target.Config.GetResolutions())
    order += item->GetID();
  EXPECT_EQ(order, "{R0}{R1}{R2}");
  // IndexOf looks for the same object, so a new resolution with the ID "{R2}" would not do.
  // Pointers held to matched items survive an Assign.
  EXPECT_NE(target.Config.GetResolutions().IndexOf(kept), -1) << "matched resolutions are updated in place";
  EXPECT_TRUE(target.Config.IsStateEqualTo(source.Config));
  EXPECT_EQ(target.Config.GetDefaultResolutionId(), "{R1}");
}

TEST(HelpdeskLists, OptionalFieldsCompareIgnoringCaseAndMarkNothing) {
  TOptionalFieldsConfig fields;
  // A new configuration already lists two contact fields and one ticket field, in this order,
  // while none is chosen as optional or mandatory.
  EXPECT_EQ(fields.GetAllContactFieldsOrderedByPos().GetCommaText(),
            "{ACDF3714-07C0-4950-9128-4FC92337DEC6},{79A2A6FC-C041-4DAA-AB36-89B3839CDEC0}");
  EXPECT_EQ(fields.GetAllTicketFieldsOrderedByPos().GetCommaText(), "{BBB799AD-DC12-4763-BE05-EA915E036226}");
  EXPECT_TRUE(fields.GetOptionalFieldIds().GetText().empty());
  EXPECT_TRUE(fields.GetMandatoryFieldIds().GetText().empty());

  // The lists take changes without telling the record, so its action stays eaNone.
  fields.GetOptionalFieldIds().Add("{0FC31FB6-6419-4981-B11B-AC163D5C648F}");
  EXPECT_EQ(fields.GetAction(), eaNone);

  TOptionalFieldsConfig other;
  other.GetOptionalFieldIds().Add("{0fc31fb6-6419-4981-b11b-ac163d5c648f}");
  EXPECT_TRUE(other.IsStateEqualTo(fields));
  other.GetMandatoryFieldIds().Add("{0FC31FB6-6419-4981-B11B-AC163D5C648F}");
  EXPECT_FALSE(other.IsStateEqualTo(fields));
  // Assign replaces the lists: the extra mandatory ID goes, and the optional one takes over the
  // source's uppercase spelling.
  other.Assign(fields);
  EXPECT_TRUE(other.GetMandatoryFieldIds().GetText().empty());
  EXPECT_EQ(other.GetOptionalFieldIds()[0], "{0FC31FB6-6419-4981-B11B-AC163D5C648F}");

  TOptionalFieldsConfig read;
  // The cleared ticket list can only be filled from the XML. The contact list keeps its two
  // defaults, so a reload that appended would end with four.
  read.GetAllTicketFieldsOrderedByPos().Clear();
  ASSERT_TRUE(FromXml(read, ToXml(fields)));
  EXPECT_TRUE(read.IsStateEqualTo(fields));
  EXPECT_EQ(read.GetAllContactFieldsOrderedByPos().Count(), 2) << "a reload replaces, it does not append";
}

TEST(HelpdeskLists, TextModulesInFolders) {
  TTextModule a, b;
  a.SetName("Greeting");
  a.SetText("Hello");
  b.Assign(a);
  EXPECT_TRUE(b.IsStateEqualTo(a));
  b.ForceAction(eaNone);
  EXPECT_FALSE(b.IsStateEqualTo(a)) << "the edit state takes part";
  b.ForceAction(a.GetAction());
  b.SetID("{other}");
  b.SetParentId("{folder}");
  // Setting the ID and the folder can change the edit state, which takes part in the comparison.
  // Forcing it back leaves ID and folder as the differences.
  b.ForceAction(a.GetAction());
  EXPECT_TRUE(b.IsStateEqualTo(a)) << "ID and folder do not";
  EXPECT_EQ(a.GetDescription(), "Hello");

  TTextModuleConfig config;
  auto& folder = config.GetFolders().Emplace();
  folder.SetID("{F}");
  auto& module = config.GetTextModules().Emplace();
  module.SetParentId("{F}");
  config.ResetAction();
  int fired = 0;
  auto counter = config.GetOnChanged().Subscribe([&](TObject*) { ++fired; });
  // A change to a module must mark the configuration that holds it and fire its event.
  module.SetText("Kind regards");
  EXPECT_EQ(config.GetAction(), eaEdit);
  EXPECT_GT(fired, 0);

  // Both stay in their lists, merely marked, until ResetAction drops them. After that the
  // references module and folder must not be used.
  module.SetAction(eaDelete);
  folder.SetAction(eaDelete);
  config.GetTextModules().Emplace().SetText("stays");
  config.ResetAction();
  ASSERT_EQ(config.GetTextModules().Count(), 1u);
  EXPECT_EQ(config.GetTextModules()[0]->GetText(), "stays");
  EXPECT_TRUE(config.GetFolders().Empty());
}

} // namespace
} // namespace quil::test
