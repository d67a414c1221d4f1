/*
 * Exercises the announcements made around item changes and the holder of a lock record. A notifier
 * that writes down its calls shows that the plural announcements arrive as single ones, while a
 * default notifier shows what remains when nothing is overridden. The lock test sends one
 * TLockInfo into a TLockInfoData, back out, and on through a second TLockInfoData, comparing the
 * result with the start.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/services/DataModificationNotifier.h"
#include "core/services/ObjectLocker.h"

namespace quil {
namespace {

class TItem : public TQuilData {
  QUIL_RECORD(TItem, TQuilData);
};

class TRecordingNotifier : public TDataModificationNotifier {
  QUIL_CLASS(TRecordingNotifier, TDataModificationNotifier);

public:
  void AfterItemDeleted(const std::string& ACallerId, TQuilData& AItem) override {
    Calls.emplace_back(ACallerId, AItem.GetID());
  }
  const TClassInfo& GetItemClass() const override { return TItem::StaticClassInfo(); }
  std::vector<std::pair<std::string, std::string>> Calls;
};

class TNamedDefaultNotifier : public TDefaultDataModificationNotifier {
  QUIL_CLASS(TNamedDefaultNotifier, TDefaultDataModificationNotifier);
};

// Items owns the records and Pointers refers to them; the pointers stay good while Items grows
// because the vector moves the unique_ptrs, not the records.
struct ThreeItems {
  ThreeItems() {
    for (const char* id : {"a", "b", "c"}) {
      Items.push_back(std::make_unique<TItem>());
      Items.back()->SetID(id);
      Pointers.push_back(Items.back().get());
    }
  }
  std::vector<std::unique_ptr<TItem>> Items;
  std::vector<TQuilData*> Pointers;
};

TEST(DataModificationNotifier, PluralAnnouncementsCallTheSingularOnePerItemInOrder) {
  ThreeItems LItems;
  TRecordingNotifier LNotifier;
  LNotifier.AfterItemsDeleted("saver", LItems.Pointers);
  LNotifier.AfterItemsAdded("saver", LItems.Pointers); // not overridden: nothing recorded
  EXPECT_EQ(LNotifier.Calls,
            (std::vector<std::pair<std::string, std::string>>{{"saver", "a"}, {"saver", "b"}, {"saver", "c"}}));
  EXPECT_EQ(&LNotifier.GetItemClass(), &TItem::StaticClassInfo());
}

TEST(DataModificationNotifier, CanDeleteItemAllowsAndKeepsTheResultCode) {
  TItem LItem;
  TRecordingNotifier LNotifier;
  TDefaultDataModificationNotifier LDefault;
  for (IDataModificationNotifier* LTarget :
       {static_cast<IDataModificationNotifier*>(&LNotifier), static_cast<IDataModificationNotifier*>(&LDefault)}) {
    // CanDeleteItem must answer true without writing to the code, so the start value is one that a
    // reset to 0 would visibly destroy.
    std::int32_t LCode = 42;
    EXPECT_TRUE(LTarget->CanDeleteItem("x", LItem, LCode));
    EXPECT_EQ(LCode, 42);
  }
}

TEST(DataModificationNotifier, DefaultNotifierIgnoresAllAndNamesItsOwnClassWhenAskedForItems) {
  ThreeItems LItems;
  // The class overrides nothing, so the expected text shows that the message takes the name of the
  // object's own class, not of the base that raises.
  TNamedDefaultNotifier LNotifier;
  LNotifier.AfterItemsDeleted("saver", LItems.Pointers);
  LNotifier.BeforeItemChanged("saver", *LItems.Items[0]);
  try {
    (void)LNotifier.GetItemClass();
    FAIL() << "no exception";
  } catch (const ENotImplemented& E) {
    EXPECT_STREQ(E.what(), "TNamedDefaultNotifier.GetItemClass");
  }
}

TEST(LockInfoData, RoundTripThroughTheLockRecordKeepsCurrentUserFlag) {
  TLockInfo LInfo{"{ID}", TQuilItemKind::aiCCScript, "Script", "u1", "Ann", 45000.5, "PC1", true};
  TLockInfoData LData;
  int LChanges = 0;
  auto LSub = LData.OnChanged().Subscribe([&](TObject*) { ++LChanges; });
  LData.Assign(LInfo);
  EXPECT_EQ(LChanges, 0);
  EXPECT_EQ(LData.GetAction(), TElementAction::eaNone);
  EXPECT_EQ(LData.GetID(), "{ID}");
  EXPECT_EQ(LData.GetName(), "Script");

  TLockInfo LBack;
  // The flag is not carried by TLockInfoData: LInfo had true, yet false survives here. It has to
  // be set by hand before the records can compare equal.
  LBack.IsLockedByCurrentUser = false;
  LData.AssignToLockInfo(LBack);
  EXPECT_FALSE(LBack.IsLockedByCurrentUser);
  LBack.IsLockedByCurrentUser = true;
  EXPECT_EQ(LBack, LInfo);

  TLockInfoData LCopy;
  // The cast picks the Assign that takes a general TObject, which has to recognise another
  // TLockInfoData.
  LCopy.Assign(static_cast<const TObject&>(LData));
  TLockInfo LFromCopy;
  LCopy.AssignToLockInfo(LFromCopy);
  LFromCopy.IsLockedByCurrentUser = true;
  EXPECT_EQ(LFromCopy, LInfo);
}

} // namespace

QUIL_DEFINE_CLASSES(TItem, TRecordingNotifier, TNamedDefaultNotifier);

} // namespace quil
