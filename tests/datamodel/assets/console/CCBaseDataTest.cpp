/*
 * These tests pin down the script record TCCBaseData: its XML and clone round trip, the log option
 * held both as a number and as an enum, the checks before use and before running, and assignment.
 * ValidScript supplies a record that passes IsInitializedCorrectly, and the check, run and
 * assignment tests start from it and change one aspect at a time. The last test covers the file
 * repository relation inside the script, where ID and action pass from script to relation and an
 * edit passes back from relation to script.
 */
#include <gtest/gtest.h>

#include "datamodel/assets/clientcommands/CCBaseData.h"
#include "tests/datamodel/assets/console/ConsoleRecordsTest.h"

namespace quil {
namespace {

using enum TCCStoreClientLogOption;

TEST(CCBaseDataClasses, SurviveXmlAndCloneStateEqual) {
  test::ExpectXmlAndCloneStateEqual("TCCCustomData");
  test::ExpectXmlAndCloneStateEqual("TCCBaseData");
  TCCBaseData script;
  // The ACL is part of the record and points back at it, so its owner has to be this very instance
  // and not one it was copied from.
  EXPECT_EQ(script.GetACL().GetObjectType(), TObjectType::otScript);
  EXPECT_EQ(script.GetACL().GetOwner(), &script);
}

TEST(CCBaseData, LogOptionNumbersMapBothWays) {
  TCCBaseData script;
  // Construction alone leaves number 0, loStoreNever. AssignDefaultValues is a separate step and
  // moves the pair to number 1, loStoreExtendedLogAlways.
  EXPECT_EQ(script.GetPriority(), 5);
  EXPECT_EQ(script.GetDoStoreClientLog(), loStoreNever);
  EXPECT_EQ(script.GetOrdinalClientLogOption(), 0);
  script.AssignDefaultValues();
  EXPECT_EQ(script.GetOrdinalClientLogOption(), 1);
  EXPECT_EQ(script.GetDoStoreClientLog(), loStoreExtendedLogAlways);

  const struct {
    std::int32_t Number;
    TCCStoreClientLogOption Option;
  } table[] = {
      {0, loStoreNever}, {1, loStoreExtendedLogAlways}, {2, loStoreExtendedLogNever}, {4, loStoreExtendedLogOnError}};
  for (const auto& row : table) {
    TCCBaseData s;
    s.SetOrdinalClientLogOption(row.Number);
    EXPECT_EQ(s.GetDoStoreClientLog(), row.Option) << row.Number;
    // Number 3 has no option of its own. In the row for 4, setting 4 gives
    // loStoreExtendedLogOnError, setting 3 keeps that option while the number reads 3, and setting
    // the same option again brings the number back to 4. The option setter must therefore rewrite
    // the number even when the option is unchanged.
    s.SetOrdinalClientLogOption(3);
    EXPECT_EQ(s.GetDoStoreClientLog(), row.Option) << "3 keeps the option";
    EXPECT_EQ(s.GetOrdinalClientLogOption(), 3);
    s.SetDoStoreClientLog(row.Option);
    EXPECT_EQ(s.GetOrdinalClientLogOption(), row.Number);
    EXPECT_EQ(s.GetAction(), TElementAction::eaNone) << "the log options are not change-tracked";
  }
}

// Sets exactly what the initialisation check asks for: a non-blank ID and parent ID and acceptable
// script and file repository versions. The relation's owner kind is already right after
// construction.
std::unique_ptr<TCCBaseData> ValidScript() {
  auto s = std::make_unique<TCCBaseData>();
  s->SetID("{S}");
  s->SetScriptVersion(1);
  s->SetFileRepoVersion(1);
  s->SetParentId("{F}");
  return s;
}

TEST(CCBaseData, InitialisationChecksStopAtTheFirstFailure) {
  EXPECT_FALSE(TCCBaseData::IsInitializedCorrectly(nullptr));
  EXPECT_TRUE(TCCBaseData::IsInitializedCorrectly(ValidScript().get()));
  // Text made of blanks counts as missing, as do script version 0 and file repository version -1.
  // The first entry breaks two requirements at once; the others break one each, so each check has
  // to reject on its own.
  const std::function<void(TCCBaseData&)> breaks[] = {
      [](TCCBaseData& s) {
        s.SetID("  ");
        s.SetScriptVersion(0);
      },
      [](TCCBaseData& s) { s.SetScriptVersion(0); },
      [](TCCBaseData& s) { s.SetFileRepoVersion(-1); },
      [](TCCBaseData& s) { s.SetParentId(" "); },
      [](TCCBaseData& s) { s.GetFileRepoRelation().SetOwnerKind(TQuilItemKind::aiOperatingSystem); },
  };
  for (const auto& breakIt : breaks) {
    auto s = ValidScript();
    breakIt(*s);
    EXPECT_FALSE(TCCBaseData::IsInitializedCorrectly(s.get()));
  }
}

TEST(CCBaseData, RunnableOnlyWhenReleasedPermittedAndGivenThePassword) {
  auto s = ValidScript();
  s->SetUserCanExecute(true);
  int states = 0;
  // Permission is granted and no password is set, so the state alone decides here. The count of 9
  // proves that the loop really visited the states and makes a new one show up in this test.
  CAllCCStates.ForEach([&](TCCState state) {
    ++states;
    s->SetState(state);
    EXPECT_EQ(TCCBaseData::IsRunnable(s.get()), CExecutableStates.Contains(state)) << static_cast<int>(state);
  });
  EXPECT_EQ(states, 9);
  s->SetState(TCCState::csReleased);
  // A password of blanks alone counts as none, so the script runs without one being passed.
  s->SetPassword("   ");
  EXPECT_FALSE(s->GetIsPasswordRequired());
  EXPECT_TRUE(TCCBaseData::IsRunnable(s.get()));
  s->SetPassword("digest-1");
  EXPECT_TRUE(s->GetIsPasswordRequired());
  EXPECT_FALSE(TCCBaseData::IsRunnable(s.get()));
  // The given password has to match in full; "digest-" is one character short of the stored text
  // and is refused.
  EXPECT_FALSE(TCCBaseData::IsRunnable(s.get(), "digest-"));
  EXPECT_TRUE(TCCBaseData::IsRunnable(s.get(), "digest-1"));
  // Missing permission wins over a correct password.
  s->SetUserCanExecute(false);
  EXPECT_FALSE(TCCBaseData::IsRunnable(s.get(), "digest-1"));
  EXPECT_FALSE(TCCBaseData::IsRunnable(nullptr));
}

TEST(CCBaseData, AssignRefusesAnotherClassBeforeCopyingAnything) {
  TCCCustomData custom;
  custom.SetPassword("other");
  custom.SetLongDescriptionText("other text");
  auto s = ValidScript();
  s->SetPassword("mine");
  // The class check has to come before the first copied field; otherwise the password would read
  // "other" after the exception.
  EXPECT_THROW(s->Assign(custom), EInvalidCast);
  EXPECT_EQ(s->GetPassword(), "mine");
  EXPECT_EQ(s->GetLongDescriptionText(), "");

  auto source = ValidScript();
  source->GetNewVersionComment().Add("fixed the log");
  source->SetState(TCCState::csReleased);
  source->SetOrdinalClientLogOption(4);
  TCCBaseData target;
  target.Assign(*source);
  EXPECT_TRUE(target.IsStateEqualTo(*source));
  EXPECT_EQ(target.GetDoStoreClientLog(), loStoreExtendedLogOnError);
  EXPECT_EQ(target.GetNewVersionComment().GetText(), source->GetNewVersionComment().GetText());
}

TEST(CCBaseData, RepositoryRelationFollowsTheScript) {
  TCCBaseData script;
  TFileRepoRelation& relation = script.GetFileRepoRelation();
  EXPECT_EQ(relation.GetOwnerKind(), TQuilItemKind::aiCCScript);
  script.SetID("{S}");
  EXPECT_EQ(relation.GetID(), "{S}");

  // Both actions are cleared first, so the eaEdit seen on the script can come only from the
  // relation's setter.
  script.ResetAction();
  relation.ResetAction();
  relation.SetFileRepoRelationKind(TItemFileRepoRelationKind::frOnlySyncedToSelectedFileRepos);
  EXPECT_EQ(script.GetAction(), TElementAction::eaEdit) << "a changed relation marks the script";
  TCCBaseData copy;
  copy.Assign(script);
  EXPECT_EQ(copy.GetFileRepoRelation().GetFileRepoRelationKind(),
            TItemFileRepoRelationKind::frOnlySyncedToSelectedFileRepos);
  EXPECT_TRUE(copy.IsStateEqualTo(script));

  // Actions travel downwards too: eaDelete here and eaAdd below reach the relation without it
  // being touched.
  script.SetAction(TElementAction::eaDelete);
  EXPECT_TRUE(relation.IsDeleted()) << "a deleted script takes its relation along";

  TCCBaseData fresh;
  fresh.SetAction(TElementAction::eaAdd);
  EXPECT_EQ(fresh.GetFileRepoRelation().GetAction(), TElementAction::eaAdd);
}

} // namespace
} // namespace quil
