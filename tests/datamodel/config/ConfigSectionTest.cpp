/*
 * Tests how a configuration section follows changes in its own settings, its registered lists and
 * its child records, and how updates, resets and locks work on it. TTestSection registers one list
 * and one child in its constructor, and TEventLog records the senders of the section's events by
 * name, so that cases can compare their order as well as their number. Most rules stand in one
 * table of cases: each prepares a section, resets it, attaches the log and then acts. The later
 * tests cover double registration, nested updates, the removal of deleted items and the end of a
 * section's life.
 */
#include "datamodel/config/UlvexConfigQuilCustom.h"

#include "platform/rtl/SysUtils.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quil {
namespace {

using enum TElementAction;

class TTestItem : public TQuilData {
  QUIL_RECORD(TTestItem, TQuilData);
  QUIL_PROPERTY(std::string, Caption, {});
};

class TTestChild : public TQuilData {
  QUIL_RECORD(TTestChild, TQuilData);
  QUIL_PROPERTY(std::int32_t, Value, 0);
};

class TTestSection : public TCustomQuilConfig {
  QUIL_RECORD(TTestSection, TCustomQuilConfig);
  QUIL_PROPERTY(std::int32_t, Timeout, 10);
  QUIL_OBJECT(TObjectList<TTestItem>, Items, (true));

public:
  // Registration is what connects the list and the child to the section; their changes reach its
  // action and events through it.
  TTestSection() {
    RegisterConfigList(FItems);
    RegisterChildConfig(FChild);
  }
  TTestChild& Child() { return FChild; }
  // The action is forced before the item joins the list, so the section sees an item arriving in
  // that state and not a later change to it. The returned reference is to the item in the list.
  TTestItem& AddItem(TElementAction AAction = eaNone) {
    auto LItem = std::make_unique<TTestItem>();
    LItem->ForceAction(AAction);
    return FItems.Add(std::move(LItem));
  }

private:
  // As a member of the derived class it is destroyed before the TCustomQuilConfig part of the
  // section.
  TTestChild FChild;
};

// The senders of the section's change events, by name.
struct TEventLog {
  // The handler captures this, so the log has to stay at the address where it was created, and it
  // must not outlive the section it refers to.
  explicit TEventLog(TTestSection& ASection) : Section(ASection) {
    Subscription = ASection.OnChanged().Subscribe([this](TObject* ASender) {
      Senders.push_back(ASender == &Section ? "section" : ASender == &Section.Child() ? "child" : "other");
    });
  }
  TTestSection& Section;
  std::vector<std::string> Senders;
  // Declared last and therefore destroyed first, before the Senders that the handler writes to.
  TSubscription Subscription;
};

using TSteps = std::function<void(TTestSection&)>;

struct TChangeCase {
  const char* Name;
  TSteps Prepare; // before events are recorded; the section is reset afterwards
  TSteps Act;
  TElementAction Action;
  // The expected senders in order. An edited item shows up as the section, while an edited child
  // is passed on under its own name before the section's event.
  std::vector<std::string> Events;
};

TEST(ConfigSectionTest, EditStateAndChangeEvents) {
  const auto nothing = [](TTestSection&) {};
  const TChangeCase cases[] = {
      {"setter", nothing, [](TTestSection& s) { s.SetTimeout(5); }, eaEdit, {"section", "section"}},
      {"setter with the stored value", nothing, [](TTestSection& s) { s.SetTimeout(10); }, eaNone, {}},
      {"SetAction eaNone still ends edited",
       nothing,
       [](TTestSection& s) { s.SetAction(eaNone); },
       eaEdit,
       {"section"}},
      {"SetAction eaAdd ends edited",
       nothing,
       [](TTestSection& s) { s.SetAction(eaAdd); },
       eaEdit,
       {"section", "section"}},
      {"setter during an update",
       nothing,
       [](TTestSection& s) {
         // A change made during an update leaves no mark and no event, and EndUpdate does not make
         // up for either.
         s.BeginUpdate();
         s.SetTimeout(5);
         s.EndUpdate();
       },
       eaNone,
       {}},
      {"item added", nothing, [](TTestSection& s) { s.AddItem(); }, eaEdit, {"section"}},
      {"item added during an update",
       nothing,
       [](TTestSection& s) {
         s.BeginUpdate();
         s.AddItem();
         s.EndUpdate();
       },
       eaNone,
       {}},
      {"item edited",
       [](TTestSection& s) { s.AddItem(); },
       [](TTestSection& s) { s.GetItems()[0]->SetCaption("x"); },
       eaEdit,
       {"section", "section"}},
      {"item edited during an update: the item is in the update too",
       [](TTestSection& s) { s.AddItem(); },
       [](TTestSection& s) {
         // BeginUpdate reaches the items already in the list, so the item's own setter is silent
         // too.
         s.BeginUpdate();
         s.GetItems()[0]->SetCaption("x");
         s.EndUpdate();
       },
       eaNone,
       {}},
      {"item added during an update and edited then: marked without events",
       nothing,
       [](TTestSection& s) {
         // An item added after BeginUpdate is not part of the update. Its edit therefore marks the
         // section, while the section's own update still holds back the events.
         s.BeginUpdate();
         s.AddItem().SetCaption("x");
         s.EndUpdate();
       },
       eaEdit,
       {}},
      {"item removed",
       [](TTestSection& s) { s.AddItem(); },
       [](TTestSection& s) { s.GetItems().Delete(0); },
       eaEdit,
       {"section"}},
      {"item extracted",
       [](TTestSection& s) { s.AddItem(); },
       [](TTestSection& s) { auto LItem = s.GetItems().Extract(s.GetItems()[0]); },
       eaEdit,
       {"section"}},
      {"items moved",
       [](TTestSection& s) { s.AddItem(), s.AddItem(); },
       [](TTestSection& s) { s.GetItems().Move(0, 1); },
       eaNone,
       {}},
      {"removed item edited later",
       [](TTestSection& s) { s.AddItem(); },
       [](TTestSection& s) {
         // The local variable keeps the extracted item alive. Extracting it raises the one event
         // this case expects.
         auto LItem = s.GetItems().Extract(s.GetItems()[0]);
         // Clears the mark left by the extraction, so that eaNone at the end proves the later edit
         // no longer reaches the section.
         s.ResetAction();
         LItem->SetCaption("x");
       },
       eaNone,
       {"section"}},
      {"child edited: passed on, then the section's own",
       nothing,
       [](TTestSection& s) { s.Child().SetValue(1); },
       eaEdit,
       {"child", "section"}},
      {"child edited during an update",
       nothing,
       [](TTestSection& s) {
         s.BeginUpdate();
         s.Child().SetValue(1);
         s.EndUpdate();
       },
       eaNone,
       {}},
  };
  for (const auto& c : cases) {
    TTestSection LSection;
    c.Prepare(LSection);
    // Removes the marks made by Prepare. The log is attached after this, so it holds nothing but
    // the events of Act.
    LSection.ResetAction();
    TEventLog LLog(LSection);
    c.Act(LSection);
    EXPECT_EQ(LSection.GetAction(), c.Action) << c.Name;
    EXPECT_EQ(LLog.Senders, c.Events) << c.Name;
  }
}

// The constructor has registered both already. Adding the item gives the first "section", and the
// child's edit gives "child" and "section"; a second subscription would add further entries.
TEST(ConfigSectionTest, RegisteringTwiceSubscribesOnce) {
  TTestSection LSection;
  LSection.RegisterConfigList(LSection.GetItems());
  LSection.RegisterChildConfig(LSection.Child());
  TEventLog LLog(LSection);
  LSection.AddItem();
  LSection.Child().SetValue(1);
  EXPECT_EQ(LLog.Senders, (std::vector<std::string>{"section", "child", "section"}));
}

// Derives from TObject and not from TQuilData, so a list of it compiles as an argument but is
// refused at run time with an exception.
class TPlain : public TObject {
  QUIL_CLASS(TPlain, TObject);
};

TEST(ConfigSectionTest, ListsOfOtherThanDataItemsAreRefused) {
  TTestSection LSection;
  TObjectList<TPlain> LList;
  EXPECT_THROW(LSection.RegisterConfigList(LList), EArgumentException);
}

TEST(ConfigSectionTest, UpdatesCascadeIntoItemsAndChildren) {
  TTestSection LSection;
  auto& LItem = LSection.AddItem();
  LSection.BeginUpdate();
  // Updates nest: after two begins, the first EndUpdate still leaves the item pending.
  LSection.BeginUpdate();
  // Joins while the update is running and is not drawn into it. The ends that follow must leave it
  // without a pending update as well.
  auto& LLate = LSection.AddItem();
  EXPECT_TRUE(LItem.IsUpdatePending());
  EXPECT_TRUE(LSection.Child().IsUpdatePending());
  EXPECT_FALSE(LLate.IsUpdatePending());
  LSection.EndUpdate();
  EXPECT_TRUE(LItem.IsUpdatePending());
  LSection.EndUpdate();
  for (const TQuilData* d : {static_cast<TQuilData*>(&LSection), static_cast<TQuilData*>(&LItem),
                             static_cast<TQuilData*>(&LLate), static_cast<TQuilData*>(&LSection.Child())})
    EXPECT_FALSE(d->IsUpdatePending());
  // If this surplus call took the count to -1, the BeginUpdate below would only bring it back to 0
  // and the item would not be pending.
  LSection.EndUpdate(); // never below zero
  LSection.BeginUpdate();
  EXPECT_TRUE(LItem.IsUpdatePending());
}

TEST(ConfigSectionTest, ResetRemovesDeletedItemsAndResetsTheRest) {
  for (bool inUpdate : {false, true}) {
    TTestSection LSection;
    // Two items marked eaDelete and one marked eaAddedButDeleted must go, which makes three
    // removals. They stand between and after kept items, so removing one must not make the loop
    // skip another.
    const TElementAction actions[] = {eaNone, eaDelete, eaEdit, eaAddedButDeleted, eaAdd, eaDelete};
    for (auto a : actions)
      LSection.AddItem(a).SetCaption(std::string(QuilEnumInfo(a).NameOf(static_cast<int>(a))));
    LSection.Child().SetValue(1);
    LSection.Child().ForceAction(eaDelete);
    TEventLog LLog(LSection);
    if (inUpdate)
      LSection.BeginUpdate();
    LSection.ResetAction();
    if (inUpdate)
      LSection.EndUpdate();
    // The reset sets the actions of the remaining items to eaNone, so the captions, which name the
    // original action, tell which items are left and in what order.
    std::vector<std::string> LCaptions;
    for (auto* i : LSection.GetItems()) {
      LCaptions.push_back(i->GetCaption());
      EXPECT_EQ(i->GetAction(), eaNone);
    }
    EXPECT_EQ(LCaptions, (std::vector<std::string>{"eaNone", "eaEdit", "eaAdd"}));
    EXPECT_EQ(LSection.Child().GetAction(), eaNone); // reset, never removed
    EXPECT_EQ(LSection.GetAction(), eaNone);
    // outside an update every removal is reported
    EXPECT_EQ(LLog.Senders.size(), inUpdate ? 0u : 3u);
    LSection.Child().SetValue(2); // still registered
    EXPECT_EQ(LSection.GetAction(), eaEdit);
  }
}

TEST(ConfigSectionTest, LocksOfASectionWithoutRoot) {
  TTestSection LSection;
  LSection.BeginRead();
  LSection.EndRead();
  // Without a synchronizer, reading is let through but both write calls throw, so a section needs
  // one before it can be written to.
  EXPECT_THROW(LSection.BeginWrite(), EInvalidOperation);
  EXPECT_THROW(LSection.EndWrite(), EInvalidOperation);
  LSection.SetSynchronizer(std::make_shared<TMultiReadExclusiveWriteSynchronizer>());
  EXPECT_TRUE(LSection.BeginWrite());
  // Reading inside a write lock on the same thread must get through; otherwise the test would hang
  // here.
  LSection.BeginRead();
  LSection.EndRead();
  LSection.EndWrite();
}

// A list that outlives its section, and items that a section frees before its base goes.
TEST(ConfigSectionTest, NeitherListsNorItemsCallADestroyedSection) {
  // Declared outside the block, so that it is still there when the section registered on it has
  // been destroyed.
  TObjectList<TTestItem> LOutliving(true);
  {
    TTestSection LSection;
    LSection.RegisterConfigList(LOutliving);
    LOutliving.Emplace();
    LSection.AddItem();
  }
  // Adding, editing and deleting would each call into the destroyed section if a subscription were
  // left behind. The edited item was added while the section was still alive, so it may not keep a
  // connection either.
  LOutliving.Emplace();
  LOutliving[0]->SetCaption("x");
  LOutliving.Delete(0);
  // One item was added inside the block and one after it, and one was deleted, which leaves 1.
  EXPECT_EQ(LOutliving.Count(), 1u);
}

} // namespace

QUIL_DEFINE_CLASSES(TTestItem, TTestChild, TTestSection, TPlain);

} // namespace quil
