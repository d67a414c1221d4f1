#include <gtest/gtest.h>

#include "datamodel/repos/DistribFileRepo.h"
#include "datamodel/startup/QuilDataStartup.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {
namespace {

TEST(QuilDataStartup, RecordsAreFoundByTheirNames) {
  for (const char* LName : {"TDistribFileRepo", "TDistribFileRepoConfig", "TDistribFileRepoItem",
                            "TDistribFileRepoStatus", "TDistribFileRepoSyncTimeFrame"}) {
    const TClassInfo* LClass = FindClass(LName);
    ASSERT_NE(LClass, nullptr) << LName;
    EXPECT_EQ(LClass->Name(), LName);
    EXPECT_NE(LClass->Create(), nullptr);
  }
}

TEST(QuilDataStartup, SharedUpdatersAreOnePerOwnerAndItemWithEveryAction) {
  auto& a = SharedCollectionUpdater<TDistribFileRepo, TDistribFileRepoSyncTimeFrame>();
  EXPECT_EQ(&a, &(SharedCollectionUpdater<TDistribFileRepo, TDistribFileRepoSyncTimeFrame>()));
  EXPECT_NE(static_cast<void*>(&a), static_cast<void*>(&SharedCollectionUpdater<TDistribFileRepoStatus, TDistribFileRepoSyncTimeFrame>()));
  EXPECT_EQ(a.UpdateActions(), AllUpdateActions);
}

} // namespace
} // namespace quil
