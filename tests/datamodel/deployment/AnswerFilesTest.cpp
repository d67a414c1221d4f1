/*
 * Checks how answer files and product keys pass changes, identifiers and copies on to the records
 * they are made of. An answer file consists of a configuration and a file content: edits deep in
 * the configuration have to mark the levels above, and the identifier set on the file has to reach
 * both parts. The other tests pin down what Assign, Clear and a product key link keep, drop or
 * ignore.
 */
#include <gtest/gtest.h>

#include "datamodel/deployment/answerfiles/AnswerFileRecords.h"

namespace quil {
namespace {

using enum TElementAction;

// The unary plus turns both lambdas into the same function pointer type, which the braced list
// needs.
TEST(AnswerFiles, PartitioningChangesMarkEveryLevelTargetDiskIncluded) {
  // the target disk counts like the others: a changed disk must be saved
  for (auto LChange : {+[](TAnswerFileConfiguration& C) { C.SetHasMsrPartition(true); },
                       +[](TAnswerFileConfiguration& C) { C.SetPartitionTargetDiskId(2); }}) {
    TAnswerFile LFile;
    int LEvents = 0;
    auto LSubscription = LFile.OnChanged().Subscribe([&](TObject*) { ++LEvents; });
    // The value is set on the configuration, but the partitioning record inside it has to be
    // marked as well.
    LChange(LFile.GetConfiguration());
    EXPECT_EQ(LFile.GetConfiguration().GetPartitioningConfiguration().GetAction(), eaEdit);
    EXPECT_EQ(LFile.GetConfiguration().GetAction(), eaEdit);
    EXPECT_EQ(LFile.GetAction(), eaEdit);
    EXPECT_GT(LEvents, 0);
    LFile.ResetAction();
    EXPECT_EQ(LFile.GetConfiguration().GetPartitioningConfiguration().GetAction(), eaNone);
  }
}

TEST(AnswerFiles, IdAndArchitectureLiveInTheParts) {
  TAnswerFile LFile;
  LFile.SetID("{af}");
  EXPECT_EQ(LFile.GetConfiguration().GetID(), "{af}");
  EXPECT_EQ(LFile.GetFileContent().GetID(), "{af}");
  auto LNew = TAnswerFileFactory().CreateItem();
  EXPECT_EQ(LNew->GetArchitecture(), TOSArchitecture::oaX86);
  EXPECT_EQ(LNew->GetConfiguration().GetArchitecture(), TOSArchitecture::oaX86);
  EXPECT_TRUE(LNew->GetID().empty());
}

TEST(AnswerFiles, CustomSourceFileIsNotCopied) {
  TAnswerFileConfiguration LSource, LTarget;
  LSource.SetCustomSourceFile("/tmp/source.xml");
  LSource.SetDomainJoinDomain("corp");
  LSource.SetDiskType(TDiskType::dtEfi);
  LTarget.Assign(LSource);
  EXPECT_EQ(LTarget.GetDomainJoinDomain(), "corp");
  EXPECT_EQ(LTarget.GetDiskType(), TDiskType::dtEfi);
  EXPECT_TRUE(LTarget.GetCustomSourceFile().empty());
}

TEST(ProductKeys, ClearKeepsModeAndLinkIgnoresTheSameKey) {
  TProductKey LKey;
  LKey.SetID("{k}");
  LKey.SetKey("AAAAA-BBBBB");
  LKey.SetQuantity(5);
  LKey.SetMode(TProductKeyMode::pmActivate);
  LKey.SetArchitectures(TOSArchitectures{TOSArchitecture::oaX64});
  TProductKey LCopy;
  LCopy.Assign(LKey);
  LCopy.Clear();
  EXPECT_TRUE(LCopy.GetID().empty());
  EXPECT_TRUE(LCopy.GetKey().empty());
  // A cleared quantity is -1, not 0.
  EXPECT_EQ(LCopy.GetQuantity(), -1);
  EXPECT_EQ(LCopy.GetMode(), TProductKeyMode::pmActivate);
  EXPECT_TRUE(LCopy.GetArchitectures().Empty());

  TProductKeyClientLink LLink;
  LLink.SetProductKey(LKey);
  EXPECT_EQ(LLink.GetProductKeyId(), "{k}");
  EXPECT_EQ(LLink.GetProductKey().GetKey(), "AAAAA-BBBBB");
  EXPECT_EQ(LLink.GetAction(), eaEdit);
  LLink.ResetAction();
  TProductKey LSameId;
  // Differs from "{k}" only in case and counts as the same key, so the link keeps its state and
  // its old key text instead of taking over this empty one.
  LSameId.SetID("{K}");
  LLink.SetProductKey(LSameId);
  EXPECT_EQ(LLink.GetAction(), eaNone);
  EXPECT_EQ(LLink.GetProductKey().GetKey(), "AAAAA-BBBBB");
}

} // namespace
} // namespace quil
