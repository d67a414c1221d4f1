/*
 * Tests small shared building blocks: text digests laid out as GUIDs, loading routines from shared
 * libraries, comparison by identity, a default specification and the change tracking of licence
 * packages. The digest tests hold the code against iconv and md5sum as well as against fixed
 * values, and the import tests use the C library that the process has already loaded. The licence
 * tests depend on call order, because the action mark stays set until ResetAction clears it.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <gnu/libc-version.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "core/common/Comparer.h"
#include "core/common/DynamicImport.h"
#include "core/common/HashGuid.h"
#include "core/common/LicensePackage.h"
#include "core/common/Specification.h"
#include "core/data/QuilData.h"
#include "tests/support/TestSupport.h"

namespace quil {
namespace {

// The identifier the platform's tools compute: MD5 of the text's CP1252 bytes.
std::string HashGuidByTools(const std::string& AText, const test::TempDir& ADir) {
  const auto LFile = ADir.Path() / "in.txt";
  {
    std::FILE* f = std::fopen(LFile.c_str(), "wb");
    std::fwrite(AText.data(), 1, AText.size(), f);
    std::fclose(f);
  }
  // The path stands in single quotes for the shell, so it must not contain one itself.
  const std::string LCommand = "iconv -f UTF-8 -t CP1252 '" + LFile.string() + "' | md5sum";
  std::FILE* p = ::popen(LCommand.c_str(), "r");
  std::array<char, 64> LBuffer{};
  // md5sum prints the 32 hex digits first and the file name after them, so reading 32 bytes leaves
  // the name out.
  const std::size_t LRead = std::fread(LBuffer.data(), 1, 32, p);
  ::pclose(p);
  std::string LHex(LBuffer.data(), LRead);
  for (char& c : LHex)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // HashToGuid belongs to the code under test, so only the digest is checked independently here.
  // The GUID layout is pinned by the literal values in the next test.
  return HashToGuid(LHex);
}

TEST(HashGuid, AgreesWithIconvAndMd5sum) {
  test::TempDir LDir;
  for (const std::string LText : {"abc", "", "Client {4711} on PC-01", "Müller Größe ÄÖÜ é", "€ and ƒ and ‰"}) {
    SCOPED_TRACE(LText);
    EXPECT_EQ(GetHashGUID(LText), HashGuidByTools(LText, LDir));
  }
}

TEST(HashGuid, KnownValuesAndLayout) {
  EXPECT_EQ(GetHashGUID("abc"), "{90015098-3CD2-4FB0-D696-3F7D28E17F72}");
  EXPECT_EQ(HashToGuid("0123456789ABCDEF0123456789ABCDEF"), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
  EXPECT_EQ(MD5Hash("abc"), "900150983CD24FB0D6963F7D28E17F72");
  // characters the code page lacks are digested as their substitute
  EXPECT_EQ(MD5Hash("\u4E2D"), MD5Hash("?"));
}

// Found by a routine the address sanitizer does not take over in the program, as it does strlen.
std::string LibcPath() {
  // dladdr names the loaded file that contains an address, which gives the C library's path
  // without assuming where the system keeps it.
  Dl_info LInfo{};
  EXPECT_NE(::dladdr(reinterpret_cast<void*>(&::gnu_get_libc_version), &LInfo), 0);
  return LInfo.dli_fname;
}

TEST(DynamicImport, FindsARoutineByAbsolutePathAndKeepsTheLibrary) {
  std::shared_ptr<TImport> LImport;
  ASSERT_TRUE(DllImport(LibcPath(), "strlen", LImport));
  ASSERT_NE(LImport, nullptr);
  auto LStrlen = LImport->As<std::size_t (*)(const char*)>();
  EXPECT_EQ(LStrlen("four"), 4u);
}

TEST(DynamicImport, MissingRoutineOrRelativeNameAnswersFalse) {
  // The pointer starts out non-null so that the test can see a failed import reset it.
  std::shared_ptr<TImport> LImport = std::make_shared<TImport>(TDynamicLibrary{}, nullptr);
  EXPECT_FALSE(DllImport(LibcPath(), "NoSuchRoutineAnywhere", LImport));
  EXPECT_EQ(LImport, nullptr);
  // no search path decides which file is loaded
  EXPECT_FALSE(DllImport("libc.so.6", "strlen", LImport));
  EXPECT_FALSE(DllImport(test::TempDir().Path().string() + "/missing.so", "strlen", LImport));
}

TEST(IdentityComparer, DistinctItemsWithEqualIdsDiffer) {
  TQuilData LA, LB;
  LA.SetID("{same}");
  LB.SetID("{SAME}");
  EXPECT_TRUE(LA.Equals(LB));
  auto LComparer = TIdentityComparer<TQuilData>::Default();
  EXPECT_FALSE(LComparer->Equals(&LA, &LB));
  EXPECT_TRUE(LComparer->Equals(&LA, &LA));
  // The comparer serves as both hash and equality. Going by the IDs, which Equals treats as the
  // same despite their case, the set would hold one item instead of two.
  std::unordered_set<const TQuilData*, TIdentityComparer<TQuilData>, TIdentityComparer<TQuilData>> LSet{&LA, &LB};
  EXPECT_EQ(LSet.size(), 2u);
}

TEST(Specification, DefaultAcceptsEverything) {
  const std::unique_ptr<ISpecification<>> LSpec = std::make_unique<TDefaultSpecification>();
  EXPECT_TRUE(LSpec->IsSatisfied());
}

TEST(LicensePackage, SettersMarkEditedOnlyOnRealChange) {
  TLicensePackage LPackage;
  // A new package already holds zero counts and an empty description, so writing the same values
  // again is no change.
  LPackage.SetUsedLicenses(0.0);
  LPackage.SetDescription({});
  EXPECT_EQ(LPackage.GetAction(), TElementAction::eaNone);
  LPackage.SetDescription("Office");
  // Without this reset, the mark left by the first "Office" would hide whether the repeated value
  // marks the package again.
  LPackage.ResetAction();
  LPackage.SetDescription("Office");
  LPackage.SetAvailableLicenses(0);
  EXPECT_EQ(LPackage.GetAction(), TElementAction::eaNone);
  LPackage.SetDescription("OFFICE"); // case counts
  EXPECT_EQ(LPackage.GetAction(), TElementAction::eaEdit);
  LPackage.ResetAction();
  LPackage.SetFreeLicenses(2.5);
  EXPECT_EQ(LPackage.GetAction(), TElementAction::eaEdit);
}

TEST(LicensePackage, AssignCopiesCountsWithoutMarking) {
  TLicensePackage LSource, LTarget;
  LSource.SetID("{p}");
  LSource.SetDescription("Suite");
  LSource.SetUsedLicenses(3);
  LSource.SetManualUsedLicenses(1);
  LSource.SetAvailableLicenses(10);
  LSource.SetFreeLicenses(6);
  // With the source's mark cleared, an edit mark on the target could only come from Assign itself.
  LSource.ResetAction();
  LTarget.Assign(LSource);
  EXPECT_EQ(LTarget.GetID(), "{p}");
  EXPECT_EQ(LTarget.GetDescription(), "Suite");
  EXPECT_EQ(LTarget.GetUsedLicenses(), 3);
  EXPECT_EQ(LTarget.GetManualUsedLicenses(), 1);
  EXPECT_EQ(LTarget.GetAvailableLicenses(), 10);
  EXPECT_EQ(LTarget.GetFreeLicenses(), 6);
  EXPECT_EQ(LTarget.GetAction(), TElementAction::eaNone);
}

} // namespace
} // namespace quil
