/*
 * Tests two parts of the inventory model: the state comparison of TCustomScanData descendants, and
 * the addressee classes together with TAddresseeCollection. The two small scan-data classes let an
 * object be compared with one of its own class and with a foreign one. The addressee tests build
 * items through Mail and Entry, pass them to a collection as unique_ptr, then look them up, remove
 * them or copy the collection. Removal has two stages: RemoveAddressee marks an item by default
 * and ResetAction drops it, so counts taken in between include marked items.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/common/HashGuid.h"
#include "model/inventory/AddresseeCollection.h"
#include "model/inventory/CustomScanData.h"
#include "platform/rtl/TextCompare.h"

namespace quil {
namespace {

class TProcessorData : public TCustomScanData {
  QUIL_RECORD(TProcessorData, TCustomScanData, ObjectMapping{});

public:
  std::string GetDataFileName() const override { return "Processors.xml"; }
};

class TSoftwareData : public TCustomScanData {
  QUIL_RECORD(TSoftwareData, TCustomScanData, ObjectMapping{});

public:
  std::string GetDataFileName() const override { return "Software.xml"; }
};

TEST(CustomScanData, ComparesOnlyNamesAndRefusesForeignClasses) {
  TProcessorData a, b;
  a.SetName("Intel Core");
  a.SetClientId("{C1}");
  b.SetName("INTEL core");
  b.SetClientId("{C2}");
  EXPECT_TRUE(a.IsStateEqualTo(b));
  b.SetName("Other");
  EXPECT_FALSE(a.IsStateEqualTo(b));
  // The mark comes from SetName; SetClientId alone leaves eaNone, as c shows below.
  EXPECT_EQ(a.GetAction(), TElementAction::eaEdit);

  TProcessorData c;
  c.SetClientId("{C3}");
  EXPECT_EQ(c.GetAction(), TElementAction::eaNone) << "the client ID is no change";
  // Assign carries the client ID along, although the comparison above ignores it.
  c.Assign(a);
  EXPECT_EQ(c.GetClientId(), "{C1}");

  TSoftwareData LForeign;
  try {
    (void)a.IsStateEqualTo(LForeign);
    FAIL() << "no exception";
  } catch (const EArgumentException& E) {
    EXPECT_STREQ(E.what(), "TProcessorData.IsStateEqualTo: AObj is not of class [TProcessorData]");
  }
}

std::unique_ptr<TAddressee> Mail(const std::string& AAddress) {
  auto LItem = std::make_unique<TEMailAddressee>();
  LItem->SetName(AAddress);
  return LItem;
}

template <class T>
std::unique_ptr<TAddressee> Entry(const std::string& AId, const std::string& AName) {
  auto LItem = std::make_unique<T>();
  LItem->SetID(AId);
  LItem->SetName(AName);
  return LItem;
}

TEST(Addressees, EMailIdsFollowTheAddressIgnoringCase) {
  auto a = Mail("Ann.Smith@Example.org");
  auto b = Mail("ann.smith@example.org");
  EXPECT_EQ(a->GetID(), b->GetID());
  // The ID is the hash of the lower-case address, which is why both spellings share it.
  EXPECT_EQ(a->GetID(), GetHashGUID("ann.smith@example.org"));
  // An e-mail addressee is matched by its address or by its hashed ID, both ignoring case; the
  // group below is matched by its ID and not by its name.
  EXPECT_TRUE(a->IsMatchingId("ANN.SMITH@EXAMPLE.ORG"));
  EXPECT_TRUE(b->IsMatchingId(LowerCase(a->GetID())));
  a->SetID("{SOMETHING-ELSE}");
  EXPECT_EQ(a->GetID(), b->GetID()) << "an ID written to an e-mail addressee is replaced";
  EXPECT_EQ(a->GetKind(), TAddresseeKind::akEMailAddress);
  EXPECT_EQ(a->GetDisplayText(), "Ann.Smith@Example.org");

  auto g = Entry<TQuilGroupAddressee>("{G1}", "Admins");
  EXPECT_TRUE(g->IsMatchingId("{g1}"));
  EXPECT_FALSE(g->IsMatchingId("Admins"));
  EXPECT_EQ(g->GetKind(), TAddresseeKind::akQuilGroup);
}

TEST(Addressees, AddFindAndRemove) {
  TAddresseeCollection c;
  int LChanges = 0;
  auto LSub = c.OnChanged().Subscribe([&](TObject*) { ++LChanges; });
  auto LGroup = Entry<TQuilGroupAddressee>("{G1}", "Admins");
  // AddAddressee takes over the pointer only on success: LGroup is null afterwards, while the
  // refused LTwin stays with the caller and can be offered again.
  ASSERT_TRUE(c.AddAddressee(LGroup));
  EXPECT_EQ(LGroup, nullptr);
  EXPECT_EQ(c.GetAction(), TElementAction::eaEdit);
  EXPECT_GT(LChanges, 0);

  auto LTwin = Entry<TContactAddressee>("{g1}", "Same ID");
  EXPECT_FALSE(c.AddAddressee(LTwin));
  EXPECT_NE(LTwin, nullptr) << "the caller keeps a refused addressee";

  EXPECT_TRUE(c.RemoveAddressee("{G1}"));
  EXPECT_EQ(c.GetAddressees().Count(), 1u);
  EXPECT_TRUE(c.GetActiveAddressees().empty());
  EXPECT_EQ(c.FindAddressee("{G1}", false), nullptr);
  EXPECT_NE(c.FindAddressee("{G1}", true), nullptr);

  // a live twin of a deleted one is welcome
  EXPECT_TRUE(c.AddAddressee(LTwin));
  EXPECT_EQ(c.GetAddressees().Count(), 2u);
  EXPECT_EQ(c.GetActiveAddressees().size(), 1u);
  EXPECT_EQ(c.FindAddressee("{G1}", true)->GetName(), "Admins") << "the first in list order";

  c.ResetAction();
  EXPECT_EQ(c.GetAction(), TElementAction::eaNone);
  ASSERT_EQ(c.GetAddressees().Count(), 1u) << "the reset drops what was marked deleted";
  EXPECT_EQ(c.GetAddressees()[0]->GetAction(), TElementAction::eaNone);
  EXPECT_EQ(c.GetAddressees()[0]->GetName(), "Same ID");

  // removing from the list finds deleted addressees too
  ASSERT_TRUE(c.RemoveAddressee("{G1}"));
  // The call before only marked the item. With true as the second argument it leaves the list at
  // once, so the count falls to 0 without a ResetAction.
  EXPECT_TRUE(c.RemoveAddressee("{G1}", true));
  EXPECT_EQ(c.GetAddressees().Count(), 0u);
  EXPECT_FALSE(c.RemoveAddressee("{NONE}"));
}

TEST(Addressees, DisplayTextJoinsAllInListOrder) {
  TAddresseeCollection c;
  EXPECT_EQ(c.GetDisplayText(), "");
  for (const char* n : {"A", "B", "C"}) {
    auto LItem = Entry<TContactAddressee>(std::string("{") + n + "}", n);
    ASSERT_TRUE(c.AddAddressee(LItem));
  }
  // {B} is only marked deleted, and the display text still includes it: the text is built from the
  // whole list, not from the active addressees.
  ASSERT_TRUE(c.RemoveAddressee("{B}"));
  EXPECT_EQ(c.GetDisplayText(), "A; B; C");
}

TEST(Addressees, AssignBringsTheListInLine) {
  TAddresseeCollection a, b;
  auto LMail = Mail("x@example.org");
  auto LGroup = Entry<TQuilGroupAddressee>("{G}", "Group");
  a.AddAddressee(LMail);
  a.AddAddressee(LGroup);
  auto LOld = Entry<TContactAddressee>("{OLD}", "Old");
  b.AddAddressee(LOld);
  b.Assign(a);
  // Counting active addressees holds whether {OLD} is dropped or merely marked deleted.
  ASSERT_EQ(b.GetActiveAddressees().size(), 2u);
  EXPECT_EQ(b.FindAddressee("{OLD}", false), nullptr);
  EXPECT_NE(dynamic_cast<TEMailAddressee*>(b.FindAddressee("X@EXAMPLE.ORG", false)), nullptr);
  EXPECT_NE(dynamic_cast<TQuilGroupAddressee*>(b.FindAddressee("{G}", false)), nullptr);
}

} // namespace

QUIL_DEFINE_CLASSES(TProcessorData, TSoftwareData);

} // namespace quil
