/*
 * Checks how version numbers, edition numbers, os-release text and locale names are turned into
 * TOSVersion values, display texts and language numbers. Most tests feed fixed input to the
 * conversion functions. The os-release test follows the whole chain: ParseOSRelease gives a
 * TOSReleaseInfo, ReadSystemVersion turns that into version numbers, and ReadOSVersion classifies
 * them. The running system goes through the same chain and is compared with GetCurrentOSVersion,
 * so no particular host is required.
 */
#include "agentruntime/host/OSFunctions.h"

#include <gtest/gtest.h>

namespace quil {
namespace {

using enum TOSVersion;

TEST(OSFunctionsTest, ReadOSVersionClassifiesVersionNumbers) {
  // Platform 2 rows give the NT line and platform 1 rows give 95, 98 and ME; platform 3 gives
  // ovUnknown even with version 10.0. The product type separates server from workstation: 6.1 is
  // ovWinSeven with type 0 but ovWin2008R2 with type 8. The R2 flag turns 5.2 from ovWin2003 into
  // ovWin2003R2. An unlisted minor such as 6.9 falls back to ovVista, while 3.50 and 4.20 stay
  // unknown.
  const struct {
    uint32_t ProductType;
    int32_t Major, Minor, Platform;
    bool R2;
    TOSVersion Expected;
  } cases[] = {
      {0, 6, 1, 2, false, ovWinSeven}, {8, 6, 1, 2, false, ovWin2008R2}, {48, 10, 0, 2, false, ovWin10},
      {7, 10, 0, 2, false, ovWin2016}, {0, 10, 0, 2, false, ovWin10},    {0, 11, 0, 2, false, ovWin10},
      {0, 6, 0, 2, false, ovVista},    {0, 6, 2, 2, false, ovWinEight},  {0, 6, 3, 2, false, ovWinEightOne},
      {0, 6, 9, 2, false, ovVista},    {7, 6, 0, 2, false, ovWin2008},   {7, 6, 3, 2, false, ovWin2012R2},
      {0, 5, 0, 2, false, ovWin2K},    {0, 5, 1, 2, false, ovWinXP},     {0, 5, 2, 2, false, ovWin2003},
      {0, 5, 2, 2, true, ovWin2003R2}, {0, 4, 0, 2, false, ovWinNT40},   {0, 3, 51, 2, false, ovWinNT35},
      {0, 3, 50, 2, false, ovUnknown}, {0, 4, 0, 1, false, ovWin95},     {0, 4, 10, 1, false, ovWin98},
      {0, 4, 90, 1, false, ovWinME},   {0, 4, 20, 1, false, ovUnknown},  {0, 10, 0, 3, false, ovUnknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadOSVersion(c.ProductType, c.Major, c.Minor, c.Platform, c.R2), c.Expected)
        << c.ProductType << " " << c.Major << "." << c.Minor << " platform " << c.Platform;
}

TEST(OSFunctionsTest, EditionsSortIntoServerAndWorkstation) {
  // An unknown edition counts as a workstation; an unknown minor falls back per kind.
  EXPECT_EQ(OSEditionToOSVersion(200, 10, 0), ovWin10);
  EXPECT_EQ(OSEditionToOSVersion(96, 10, 0), ovWin2016);
  EXPECT_EQ(OSEditionToOSVersion(133, 6, 2), ovWinEight);
  // Minor 7 is not known under major 6, so server edition 12 falls back to ovWin2008 and
  // workstation edition 1 to ovVista.
  EXPECT_EQ(OSEditionToOSVersion(12, 6, 7), ovWin2008);
  EXPECT_EQ(OSEditionToOSVersion(1, 6, 7), ovVista);
}

TEST(OSFunctionsTest, DisplayTextsAndServerKinds) {
  EXPECT_EQ(OSVersionString(ovUnknown), "Unknown");
  EXPECT_EQ(OSVersionString(ovWinNT35), "Windows NT 3.51");
  EXPECT_EQ(OSVersionString(ovWin2003R2), "Windows Server 2003 R2");
  EXPECT_EQ(OSVersionString(ovWin2016), "Windows Server 2016");
  // A number outside the enumeration must still give a text, with the number in it, and not index
  // past a table of names.
  EXPECT_EQ(OSVersionString(20), "Unknown (20)");
  EXPECT_EQ(OSVersionString(-1), "Unknown (-1)");

  // Counting over the values 0 to 19 notices a version that changes sides even when the two single
  // checks below still hold.
  int servers = 0;
  for (int v = 0; v < 20; ++v)
    servers += IsServerOS(static_cast<TOSVersion>(v)) ? 1 : 0;
  EXPECT_EQ(servers, 7);
  EXPECT_TRUE(IsServerOS(ovWin2003R2));
  EXPECT_FALSE(IsServerOS(ovWin10));
}

TEST(OSFunctionsTest, OsReleaseAndTheRunningSystem) {
  // Covers a comment, double quotes, single quotes with double quotes inside, a bare value, an
  // escaped quote and a line without an equals sign. The last must be skipped without spoiling the
  // values read before it.
  const TOSReleaseInfo info = ParseOSRelease("# comment\n"
                                             "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                             "NAME='Debian \"GNU\"'\n"
                                             "VERSION_ID=\"12\"\n"
                                             "ID=debian\n"
                                             "VARIANT_ID=\"server\\\"x\"\n"
                                             "broken line\n");
  EXPECT_EQ(info.PrettyName, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(info.Name, "Debian \"GNU\"");
  EXPECT_EQ(info.VersionId, "12");
  EXPECT_EQ(info.Id, "debian");
  EXPECT_EQ(info.VariantId, "server\"x");

  const TSystemVersion server = ReadSystemVersion(info);
  EXPECT_EQ(ReadOSVersion(server.ProductType, server.Major, server.Minor, server.PlatformId, server.ServerR2),
            ovWin2016);
  // With nothing but an ID the system counts as a workstation, whereas the fuller text above gives
  // a server.
  const TSystemVersion desktop = ReadSystemVersion(ParseOSRelease("ID=debian\n"));
  EXPECT_EQ(ReadOSVersion(desktop.ProductType, desktop.Major, desktop.Minor, desktop.PlatformId, desktop.ServerR2),
            ovWin10);

  const TSystemVersion running = ReadSystemVersion(ReadOSRelease());
  EXPECT_EQ(GetCurrentOSVersion(),
            ReadOSVersion(running.ProductType, running.Major, running.Minor, running.PlatformId, false));
  EXPECT_TRUE(OSIsWinNTBased());
  EXPECT_TRUE(OSIsWindowsVista(false));
}

TEST(OSFunctionsTest, Languages) {
  // A language number holds the primary language in its low ten bits and the sublanguage above
  // them: 0x0407 is sublanguage 1 of German (7), 0x0809 is sublanguage 2 of English (9). Encoding
  // and modifier suffixes are ignored, a bare "de" takes its default country, the C locale counts
  // as US English, and an unknown locale gives 0.
  EXPECT_EQ(LanguageIdOfLocale("de_DE.UTF-8"), 0x0407);
  EXPECT_EQ(LanguageIdOfLocale("en_GB@euro"), 0x0809);
  EXPECT_EQ(LanguageIdOfLocale("C.UTF-8"), 0x0409);
  EXPECT_EQ(LanguageIdOfLocale("de"), 0x0407);
  EXPECT_EQ(LanguageIdOfLocale("xx_YY"), 0);

  std::string name;
  ASSERT_TRUE(GetLanguageName(0x0407, name));
  EXPECT_EQ(name, "German (Germany)");
  EXPECT_FALSE(GetLanguageName(0x7777, name));
  EXPECT_EQ(GetNativeOSLanguage(0x0407), "Deutsch (Deutschland)");
  // The two escaped bytes are the UTF-8 form of the capital O with umlaut, so the names are
  // expected as UTF-8.
  EXPECT_EQ(GetNativeOSLanguage(0x0C07), "Deutsch (\xC3\x96sterreich)");
  EXPECT_EQ(GetNativeOSLanguage(0x7777), "");
  EXPECT_NE(GetCurrentUserMUILanguageID(), 0);
}

} // namespace
} // namespace quil
