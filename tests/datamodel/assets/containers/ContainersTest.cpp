// Containers at their three levels of detail, their client links and the structure item.
#include <gtest/gtest.h>

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/assets/containers/Containers.h"
#include "platform/rtl/DateUtils.h"
#include "tests/datamodel/assets/console/ConsoleRecordsTest.h"
#include "tests/support/XmlRoundTrip.h"

namespace quil {
namespace {

using test::FromXml;
using test::ToXml;

// Filled by property, written and read into a new record of the class, and cloned.
void ExpectRoundTrip(TQuilData& ASource) {
  // The trace puts the class name into the failure text, as several classes pass through this one
  // helper.
  SCOPED_TRACE(ASource.ClassName());
  const std::string LXml = ToXml(ASource);
  // The new record is made from the source's class info, so the reader fills the source's runtime
  // class although the parameter is a plain TQuilData.
  auto LRead = ASource.ClassInfo().Create();
  auto& LReadRecord = dynamic_cast<TQuilData&>(*LRead);
  TXmlSerializer r;
  r.SetXml(LXml);
  ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(LReadRecord, r)) << LXml;
  EXPECT_TRUE(LReadRecord.IsStateEqualTo(ASource)) << LXml;
  auto LClone = ASource.Clone();
  EXPECT_TRUE(LClone->IsStateEqualTo(ASource)) << LXml;
  // The clone is compared by its document as well as by its state, so a mapped value has to pass
  // both checks.
  EXPECT_EQ(ToXml(*LClone), LXml);
}

TEST(Containers, EveryClassSurvivesXmlAndCloneStateEqual) {
  // These classes are filled through their mapped properties alone. The full container follows
  // separately, because its lists, links and stream are given chosen contents.
  for (const TClassInfo* cls :
       {&TQuilContainerQuickChange::StaticClassInfo(), &TQuilContainerOverview::StaticClassInfo(),
        &TContainerClientLink::StaticClassInfo(), &TQuilContainerStructureItem::StaticClassInfo()}) {
    auto LObject = cls->Create();
    test::FillMapped(*LObject);
    ExpectRoundTrip(dynamic_cast<TQuilData&>(*LObject));
  }

  // the full container with what its lists and links hold
  TQuilContainer LContainer;
  LContainer.SetID("{C1}");
  LContainer.SetName("Laptops");
  LContainer.SetSQLFilter("ComputerName LIKE 'NB-%'");
  // The angle brackets here and the quotes in the next value are characters with a meaning in XML,
  // so they come back unchanged only if the writer escapes them and the reader undoes it.
  LContainer.SetRawSqlLayout("<layout/>");
  LContainer.SetRawSqlFilterUserValue("x' OR '1'='1");
  LContainer.SetContainerTypes({TContainerType::ctAvira, TContainerType::ctFileRepos});
  LContainer.GetFilterStream().WriteBuffer(std::string_view("\x01\x00condition", 11));
  auto& LFilter = LContainer.GetFilters().Add(CreateQueryFilterData(TQueryFieldType::qfString));
  LFilter.SetFieldId("{F1}");
  // The callback gets the new link by its base type. The static_cast is valid only because this
  // collection creates TContainerClientLink objects, which the class name check after the read
  // confirms.
  LContainer.GetClientLinks().AddTargetItemId("{CLIENT1}", [](TLinkItem& l) {
    auto& c = static_cast<TContainerClientLink&>(l);
    c.SetIsDynamic(true);
    c.SetPrimaryIp("10.0.0.1");
  });
  LContainer.GetVulnerabilityLinkCollection().AddTargetItemId("CVE-2020-0001");
  ExpectRoundTrip(LContainer);

  // State equality alone would not tell which part was lost, so the container is read once more
  // and its links, filter and stream are checked one by one.
  TQuilContainer LRead;
  TXmlSerializer r;
  r.SetXml(ToXml(LContainer));
  ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(LRead, r));
  // The count is asserted, not just expected, since the next line indexes the first link and must
  // not run on an empty list.
  ASSERT_EQ(LRead.GetClientLinks().GetLinks().Count(), 1u);
  // A link has to be rebuilt as its own class. As a plain TLinkItem it would have no place for the
  // dynamic flag and the IP address set above.
  EXPECT_EQ(LRead.GetClientLinks().GetLinks()[0]->ClassName(), "TContainerClientLink");
  EXPECT_EQ(LRead.GetVulnerabilityLinkCollection().GetLinks()[0]->ClassName(), "TVulnerabilityContainerLink");
  ASSERT_EQ(LRead.GetFilters().Count(), 1u);
  EXPECT_EQ(LRead.GetFilters()[0]->GetFieldId(), "{F1}");
  EXPECT_EQ(LRead.GetRawSqlFilterUserValue(), "x' OR '1'='1") << "carried as data, unchanged";
  EXPECT_EQ(LRead.GetFilterStream().Bytes(), LContainer.GetFilterStream().Bytes());
}

TEST(Containers, DefaultsAndConditionFlag) {
  TQuilContainerOverview LOverview;
  EXPECT_EQ(LOverview.GetLevel(), 255);
  EXPECT_EQ(LOverview.GetPriority(), -1);
  EXPECT_TRUE(LOverview.GetDoubleEntries());
  EXPECT_EQ(LOverview.GetNetworkStatus(), TNetworkStatus::ntAlways);
  EXPECT_EQ(LOverview.GetQuilItemKind(), TQuilItemKind::aiContainer);
  EXPECT_NE(dynamic_cast<IQuilContainerClientCount*>(&LOverview), nullptr);

  TQuilContainer LContainer;
  // The flag is never set in this test. It follows the SQL filter: "1=1" turns it on and the empty
  // text turns it off again.
  LContainer.SetSQLFilter("1=1");
  EXPECT_TRUE(LContainer.GetHasClientCondition());
  EXPECT_EQ(LContainer.GetAction(), TElementAction::eaEdit);
  LContainer.SetSQLFilter("");
  EXPECT_FALSE(LContainer.GetHasClientCondition());

  TContainerClientLink LLink;
  EXPECT_EQ(LLink.GetLastUpdate(), NoDateTime);
  const TDateTime LMorning = EncodeDateTime(2024, 5, 2, 8, 0, 0, 0);
  LLink.SetLastBoot(LMorning);
  EXPECT_EQ(LLink.GetAction(), TElementAction::eaEdit);
  // The setter compares by day, not by instant: 08:00 and 18:00 both fall on 2 May 2024, so the
  // second value is dropped and the morning stays.
  LLink.SetLastBoot(EncodeDateTime(2024, 5, 2, 18, 0, 0, 0));
  EXPECT_EQ(LLink.GetLastBoot(), LMorning) << "the same day is no change";
  // Zero is not kept as a date. It is turned into NoDateTime and, unlike a second time on the same
  // day, it does replace the stored value.
  LLink.SetLastBoot(0);
  EXPECT_EQ(LLink.GetLastBoot(), NoDateTime);
}

TEST(Containers, ClientLinksCountWithoutMarkingTheContainer) {
  TQuilContainer LContainer;
  LContainer.SetID("{C1}");
  // Setting the ID edits the container, so the action is cleared here. Otherwise the later check
  // for eaNone could not show that the link changes leave it alone.
  LContainer.ResetAction();
  int LChanges = 0;
  auto LSub = LContainer.GetOnChanged().Subscribe([&](TObject*) { ++LChanges; });
  for (const char* id : {"{A}", "{B}", "{C}"})
    LContainer.GetClientLinks().AddTargetItemId(id);
  LContainer.GetClientLinks().RemoveTargetItemId("{B}");
  // Three links are added and one is removed, which leaves two. The count follows the link list
  // without being set.
  EXPECT_EQ(LContainer.GetClientCount(), 2);
  EXPECT_GT(LChanges, 0);
  // Listeners were told of the link changes, yet the container is not marked edited. Notification
  // and edit state are separate, and code that saves by action will not see a change of client
  // links here.
  EXPECT_EQ(LContainer.GetAction(), TElementAction::eaNone);
  // The link was added without a parent ID and got the container's from the collection.
  EXPECT_EQ(LContainer.GetClientLinks().GetLinks()[0]->GetParentId(), "{C1}");

  // the vulnerability links mark it edited
  LContainer.GetVulnerabilityLinkCollection().AddTargetItemId("CVE-1");
  EXPECT_EQ(LContainer.GetAction(), TElementAction::eaEdit);

  // a reset is silent and leaves both collections unedited
  int LCollectionChanges = 0;
  auto LSub1 = LContainer.GetClientLinks().GetOnChanged().Subscribe([&](TObject*) { ++LCollectionChanges; });
  auto LSub2 =
      LContainer.GetVulnerabilityLinkCollection().GetOnChanged().Subscribe([&](TObject*) { ++LCollectionChanges; });
  // Both collections have been changed by now, so this one call must clear their actions as well
  // as the container's, and must do so without firing either event.
  LContainer.ResetAction();
  EXPECT_EQ(LCollectionChanges, 0);
  EXPECT_EQ(LContainer.GetClientLinks().GetAction(), TElementAction::eaNone);
  EXPECT_EQ(LContainer.GetVulnerabilityLinkCollection().GetAction(), TElementAction::eaNone);
  // Only the edit state is cleared. The two remaining links stay in the list.
  EXPECT_EQ(LContainer.GetClientLinks().GetLinks().Count(), 2u);
  // The event must be usable again after the silent reset. Left disabled, it would swallow later
  // link changes.
  EXPECT_TRUE(LContainer.GetClientLinks().GetOnChanged().Enabled());

  // a new ID reaches the links
  LContainer.SetID("{C2}");
  EXPECT_EQ(LContainer.GetClientLinks().GetLinks()[0]->GetParentId(), "{C2}");
  EXPECT_EQ(LContainer.GetVulnerabilityLinkCollection().GetLinks()[0]->GetParentId(), "{C2}");
}

TEST(Containers, FiltersNotifyAndTakeTheContainersId) {
  TQuilContainer LContainer;
  LContainer.SetID("{C1}");
  LContainer.ResetAction();
  std::vector<TObject*> LSenders;
  auto LSub = LContainer.GetOnChanged().Subscribe([&](TObject* s) { LSenders.push_back(s); });
  auto& LFilter = LContainer.GetFilters().Add(CreateQueryFilterData(TQueryFieldType::qfString));
  // Adding the filter binds it to its container: the query ID was not set by the test and comes
  // from the container's ID.
  EXPECT_EQ(LFilter.GetQueryID(), "{C1}");
  ASSERT_FALSE(LSenders.empty());
  // The last sender is the filter itself, not the container, so a listener can tell which element
  // changed.
  EXPECT_EQ(LSenders.back(), &LFilter);
  // Emptied so that the next check sees only what SetIsNot causes, not the calls left over from
  // adding the filter.
  LSenders.clear();
  LFilter.SetIsNot(true);
  EXPECT_FALSE(LSenders.empty()) << "a filter's change reaches the container's listeners";
  EXPECT_EQ(LContainer.GetAction(), TElementAction::eaNone);

  // quick change: a new type set notifies once, also through Assign's copy it does not
  TQuilContainerQuickChange LQuick;
  int LTypeChanges = 0;
  auto LTypes = LQuick.GetOnContainerTypesChanged().Subscribe([&](TObject* s) {
    EXPECT_EQ(s, &LQuick);
    ++LTypeChanges;
  });
  LQuick.SetContainerTypes({TContainerType::ctAvira});
  // The same set again is no change, so the count stays at one.
  LQuick.SetContainerTypes({TContainerType::ctAvira});
  EXPECT_EQ(LTypeChanges, 1);
  // A change inside an update bracket is not announced, and EndUpdate does not make up for it: the
  // set goes from one type to none while the count stays at one.
  LQuick.BeginUpdate();
  LQuick.SetContainerTypes({});
  LQuick.EndUpdate();
  EXPECT_EQ(LTypeChanges, 1);
}

TEST(Containers, AssignFromAnOverviewTakesItsIdForTheLinks) {
  TQuilContainerOverview LOverview;
  LOverview.SetID("{O}");
  LOverview.SetClientCount(5);
  LOverview.SetPath("Root\\Sub");
  TQuilContainer LContainer;
  // The link is added while the container has no ID, so both collections can get "{O}" only
  // through the later Assign.
  LContainer.GetClientLinks().AddTargetItemId("{A}");
  LContainer.SetSQLFilter("kept");
  LContainer.Assign(LOverview);
  EXPECT_EQ(LContainer.GetClientLinks().GetID(), "{O}");
  EXPECT_EQ(LContainer.GetVulnerabilityLinkCollection().GetID(), "{O}");
  EXPECT_EQ(LContainer.GetPath(), "Root\\Sub");
  EXPECT_EQ(LContainer.GetSQLFilter(), "kept") << "an overview has no condition to copy";

  TQuilContainer LSource;
  // The flag describes the state of one object, so Assign does not carry it to the target.
  LSource.SetAreDetailsLoaded(true);
  TQuilContainer LTarget;
  LTarget.Assign(LSource);
  EXPECT_FALSE(LTarget.GetAreDetailsLoaded());
  // No expectation follows, so the test asks only that assigning a container to itself returns
  // normally.
  LTarget.Assign(LTarget);
}

} // namespace
} // namespace quil
