/*
 * Tests the machine's security identifier and the tokens that describe the user and privileges of
 * a process or thread. The identifier tests point the platform layer at a machine-id file of their
 * own, so the expected numbers are fixed. The token tests read the live process, its parent and a
 * process id that cannot exist.
 */
#include "core/osutils/ComputerInfo.h"
#include "core/osutils/TokenInformation.h"
#include "platform/rtl/SysUtils.h"
#include "platform/windows/Security.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quil {
namespace {

class ComputerSid : public testing::Test {
protected:
  void UseMachineId(const std::string& AText) {
    std::ofstream(FDir / "machine-id") << AText;
    platform::SetMachineIdFile(FDir / "machine-id");
  }
  // The file setting is global to the process. It is cleared before FDir is destroyed, so later
  // tests do not look into a deleted folder.
  ~ComputerSid() override { platform::SetMachineIdFile({}); }
  test::TempDir FDir;
};

TEST_F(ComputerSid, ComesFromTheMachineId) {
  UseMachineId("0102030405060708090a0b0c0d0e0f10\n");
  // Each number is four bytes of the id read in little-endian order: 01 02 03 04 gives 0x04030201
  // = 67305985. The last four bytes do not show up in the result.
  EXPECT_EQ(GetComputerSID(), "S-1-5-21-67305985-134678021-202050057");
  EXPECT_EQ(platform::UserSid(0), "S-1-5-21-67305985-134678021-202050057-1000");
}

TEST_F(ComputerSid, IsEmptyWithoutAValidMachineId) {
  // Nothing at all, too few digits, and the right length with two characters that are not
  // hexadecimal.
  for (const char* text : {"", "0102", "zz02030405060708090a0b0c0d0e0f10"}) {
    UseMachineId(text);
    EXPECT_EQ(GetComputerSID(), "") << text;
  }
  platform::SetMachineIdFile(FDir / "missing");
  EXPECT_EQ(GetComputerSID(), "");
}

TEST_F(ComputerSid, TokenOfThisProcessNamesItsUser) {
  UseMachineId("00112233445566778899aabbccddeeff");
  TProcessTokenInformation token;
  EXPECT_TRUE(token.GetIsValid());
  EXPECT_EQ(token.SIDAsString(), platform::UserSid(::geteuid()));
  EXPECT_EQ(token.GetUserDomain(), platform::ComputerName());
  EXPECT_EQ(token.GetUserFullname(), platform::ComputerName() + "\\" + token.GetUserName());
  if (::geteuid() == 0) {
    EXPECT_EQ(token.GetUserName(), "root");
  }
  // This value is the answer for a process without a readable token, as the last test shows.
  EXPECT_NE(token.GetSessionID(), 0xFFFFFFFFu);
}

TEST(TokenInformation, ParameterlessConstructionIsRefused) {
  try {
    TTokenInformation token;
    FAIL();
  } catch (const ENotSupportedException& e) {
    EXPECT_STREQ(e.what(), "Parameterless constructor of TToken is not supported");
  }
}

TEST(TokenInformation, PrivilegesOfTheOwnThreadCanBeSwitched) {
  TThreadTokenInformation token;
  if (!token.OwnsPrivilege("SeShutdownPrivilege"))
    GTEST_SKIP() << "runs without the capability behind SeShutdownPrivilege";
  ASSERT_TRUE(token.GetCanEditPrivileges());
  // Privilege names are matched without regard to case.
  EXPECT_TRUE(token.OwnsPrivilege("seshutdownprivilege"));
  token.SetPrivilege("SeShutdownPrivilege", false);
  // Owning and being enabled are separate: switching off changes this answer but not
  // OwnsPrivilege.
  EXPECT_FALSE(token.GetPrivilege("SeShutdownPrivilege"));
  EXPECT_TRUE(token.OwnsPrivilege("SeShutdownPrivilege")) << "held, though disabled";
  // Switched on again, which the loop below relies on when it expects the entry to be enabled.
  token.SetPrivilege("SeShutdownPrivilege", true);
  EXPECT_TRUE(token.GetPrivilege("SeShutdownPrivilege"));

  bool found = false;
  for (const auto& p : token.GetPrivileges())
    if (p.GetName() == "SeShutdownPrivilege") {
      found = true;
      EXPECT_TRUE(p.GetEnabled());
      EXPECT_EQ(p.GetDisplayName(), "Shut down the system");
    }
  EXPECT_TRUE(found);
  try {
    // An unknown name raises instead of being ignored.
    token.SetPrivilege("SeNoSuchPrivilege", true);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Unknown privilege 'SeNoSuchPrivilege'");
  }
}

TEST(TokenInformation, AnotherProcessIsReadOnly) {
  TProcessTokenInformation token(::getppid());
  EXPECT_FALSE(token.GetCanEditPrivileges());
  try {
    token.SetPrivilege("SeShutdownPrivilege", true);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Privileges are read only");
  }
  // Only editing is refused; the token itself was opened.
  EXPECT_NE(token.GetToken(), platform::InvalidTokenHandle);
}

TEST(TokenInformation, AProcessThatDoesNotExistGivesEmptyAnswers) {
  // 1073741823 lies above the largest process id Linux hands out, so no process can have it.
  TProcessTokenInformation token(0x3FFFFFFF);
  EXPECT_FALSE(token.GetIsValid());
  EXPECT_EQ(token.SIDAsString(), "");
  EXPECT_EQ(token.GetUserFullname(), "");
  EXPECT_EQ(token.GetSessionID(), 0xFFFFFFFFu);
  EXPECT_TRUE(token.GetPrivileges().empty());
  // Unlike the text getters, which answer with an empty string, this one raises.
  EXPECT_THROW(token.GetUser(), Exception);
}

} // namespace
} // namespace quil
