// How edits of rules, categories, resolutions, optional fields and text modules reach the
// helpdesk section.
#include <gtest/gtest.h>

#include <functional>

#include "datamodel/assets/helpdeskrules/HDRuleActions.h"
#include "datamodel/config/helpdesk/Helpdesk.h"

namespace quil::test {
namespace {

using enum TElementAction;

// A helpdesk section with one item in each list, saved: nothing is edited.
struct THelpdesk {
  // The pointers below are borrowed from this section's lists, so each can be used just as long as
  // its item stays in its list.
  THelpdeskConfig Config;
  THDRuleEventData* Event;
  THDRuleData* Rule;
  TCategory* Top;
  TCategory* Sub;
  TResolution* Resolution;
  TTextModule* Module;
  TFolderData* Folder;
  int Fired = 0;
  // Declared last and so destroyed first: the subscription, whose callback writes to Fired through
  // this, ends before Fired and the section are gone.
  TSubscription Counter;

  THelpdesk() {
    auto LEvent = std::make_unique<THDRuleEventData>();
    // The address is taken while the event still stands alone. Moving the unique_ptr into the
    // section hands over ownership without moving the event, so Rule stays valid.
    Rule = &static_cast<THDRuleData&>(LEvent->GetRules().Add(std::make_unique<THDRuleData>()));
    Event = &Config.GetRulesConfig().GetEvents().Add(std::move(LEvent));
    Top = &Config.GetCategoryConfig().GetCategories().Emplace();
    Sub = &Top->GetSubCategories().Emplace();
    Resolution = &Config.GetResolutionsConfig().GetResolutions().Emplace();
    Resolution->SetID("{R}");
    Module = &Config.GetTextModuleConfig().GetTextModules().Emplace();
    Folder = &Config.GetTextModuleConfig().GetFolders().Emplace();
    // Adding items marks the section as edited, so the mark is cleared here. The subscription
    // follows the set-up, which keeps the set-up's own notifications out of Fired.
    Config.ResetAction();
    Counter = Config.GetOnChanged().Subscribe([this](TObject*) { ++Fired; });
  }
};

TEST(HelpdeskPaths, EditsReachTheHelpdeskSection) {
  const struct {
    const char* Path;
    std::function<void(THelpdesk&)> Edit;
    bool Reaches;
  } cases[] = {
      {"rule > event > rules section", [](THelpdesk& h) { h.Rule->SetDescription("x"); }, true},
      {"rule added > event > rules section",
       [](THelpdesk& h) { h.Event->GetRules().Add(std::make_unique<THDRuleData>()); }, true},
      {"rule removed > event > rules section", [](THelpdesk& h) { h.Event->GetRules().Remove(h.Rule); }, true},
      {"event > rules section", [](THelpdesk& h) { h.Event->SetParentId("{P}"); }, true},
      {"event added > rules section", [](THelpdesk& h) { h.Config.GetRulesConfig().GetEvents().Emplace(); }, true},
      {"category > category section", [](THelpdesk& h) { h.Top->SetCaption_en("Hardware"); }, true},
      {"sub-category > category > category section", [](THelpdesk& h) { h.Sub->SetCaption_de("Drucker"); }, true},
      {"sub-category added > category > category section", [](THelpdesk& h) { h.Sub->GetSubCategories().Emplace(); },
       true},
      {"category section flag", [](THelpdesk& h) { h.Config.GetCategoryConfig().SetShowCategoriesFullExpanded(false); },
       true},
      {"resolution > resolutions section", [](THelpdesk& h) { h.Resolution->SetCaption_en("Solved"); }, true},
      {"default resolution > resolutions section", [](THelpdesk& h) { h.Resolution->SetIsDefaultResolution(true); },
       true},
      {"resolution added > resolutions section",
       [](THelpdesk& h) { h.Config.GetResolutionsConfig().GetResolutions().Emplace(); }, true},
      {"resolutions section flag", [](THelpdesk& h) { h.Config.GetResolutionsConfig().SetAreResolutionsEnabled(true); },
       true},
      {"text module > text-module section", [](THelpdesk& h) { h.Module->SetText("Regards"); }, true},
      {"folder > text-module section", [](THelpdesk& h) { h.Folder->SetName("Replies"); }, true},
      {"text module added > text-module section",
       [](THelpdesk& h) { h.Config.GetTextModuleConfig().GetTextModules().Emplace(); }, true},
      // field lists mark nothing
      {"optional field ID", [](THelpdesk& h) { h.Config.GetOptionalFieldsConfig().GetOptionalFieldIds().Add("{F}"); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    // A new fixture for each row, because an edit leaves the section marked and would hide a later
    // edit that fails to reach it.
    THelpdesk h;
    // Without this check a section that was already marked would let the rows that expect an edit
    // pass for nothing.
    ASSERT_EQ(h.Config.GetAction(), eaNone);
    c.Edit(h);
    // Both sides are booleans, so one line covers both outcomes: for the optional field row the
    // action must not be eaEdit and Fired must still be 0. How often one edit notifies is left
    // open.
    EXPECT_EQ(h.Config.GetAction() == eaEdit, c.Reaches);
    EXPECT_EQ(h.Fired > 0, c.Reaches);
  }
}

TEST(HelpdeskPaths, HelpdeskSectionCopiesAndComparesTheseChildren) {
  THelpdesk source;
  source.Rule->SetDescription("escalate");
  source.Rule->GetActions().Add(std::make_unique<THDRuleActionChangePriorityData>());
  source.Sub->SetCaption_en("Printers");
  source.Resolution->SetIsDefaultResolution(true);
  source.Module->SetText("Regards");
  source.Config.GetOptionalFieldsConfig().GetMandatoryFieldIds().Add("{F}");

  THelpdeskConfig copy;
  // The comparison must fail before the copy, otherwise the success after it would prove nothing.
  EXPECT_FALSE(copy.IsStateEqualTo(source.Config));
  copy.Assign(source.Config);
  EXPECT_TRUE(copy.IsStateEqualTo(source.Config));
  // The test never set this ID on the section: it comes from flagging the resolution whose ID is
  // {R}, and it must survive the copy.
  EXPECT_EQ(copy.GetResolutionsConfig().GetDefaultResolutionId(), "{R}");

  // One change for each of the five child sections. If the comparison skipped a child, its row
  // would still report equality.
  const struct {
    const char* Child;
    std::function<void(THelpdeskConfig&)> Change;
  } changes[] = {
      {"rules", [](THelpdeskConfig& c) { c.GetRulesConfig().GetEvents().Emplace(); }},
      {"categories", [](THelpdeskConfig& c) { c.GetCategoryConfig().GetCategories().Emplace(); }},
      {"resolutions", [](THelpdeskConfig& c) { c.GetResolutionsConfig().SetIsCommentRequiredToCloseTicket(true); }},
      {"optional fields", [](THelpdeskConfig& c) { c.GetOptionalFieldsConfig().GetOptionalFieldIds().Add("{G}"); }},
      {"text modules", [](THelpdeskConfig& c) { c.GetTextModuleConfig().GetFolders().Emplace(); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.Child);
    THelpdeskConfig changed;
    // Copying the source first makes the change the one difference; without it the comparison
    // would fail because of the other contents as well.
    changed.Assign(source.Config);
    c.Change(changed);
    EXPECT_FALSE(changed.IsStateEqualTo(source.Config));
  }
}

} // namespace
} // namespace quil::test
