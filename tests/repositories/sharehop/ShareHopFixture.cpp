/*
 * Loads the share plug-in from its library and hands out plug-in objects already fed with a
 * repository record. The free functions set up and inspect the surroundings: shares, port and the
 * reserved connection are registry values, while live connections are read from the network
 * enumeration. Both are state outside TShareHop; its destructor drops the connections, but nothing
 * here removes the registry values.
 */
#include "tests/repositories/sharehop/ShareHopFixture.h"

#include "platform/rtl/TextCompare.h"
#include "platform/windows/NetworkShares.h"
#include "platform/windows/Registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quil::test {

// Throws because gtest's fatal assertions cannot be used in a constructor.
TShareHop::TShareHop() {
  if (!FLibrary.Load(QUIL_TEST_SHAREHOP_PLUGIN))
    throw std::runtime_error("cannot load " QUIL_TEST_SHAREHOP_PLUGIN);
  FCreate = FLibrary.GetProc<TCreatePluginFunc>(CCreatePluginExport);
  if (!FCreate)
    throw std::runtime_error("no CreatePlugin");
}

// Runs before FLibrary is destroyed, so the connections go while the plug-in library member still
// exists.
TShareHop::~TShareHop() {
  platform::CancelAllNetworkConnections();
}

std::unique_ptr<IDistribFileRepoClientPlugin> TShareHop::Create(const std::string& AUncPath,
                                                                const std::string& AUserName,
                                                                const std::string& APassword, int ABandWidthLimit,
                                                                bool AWithLimit) {
  IDistribFileRepoClientPlugin* LPlugin = nullptr;
  FCreate(&LPlugin);
  // Takes ownership before the configuration starts, so an exception further down cannot leak the
  // object.
  std::unique_ptr<IDistribFileRepoClientPlugin> LResult(LPlugin);
  TDistribFileRepo LRepo;
  auto* LConfig = LRepo.GetClientConfiguration();
  LConfig->SetConnectionType(TConnectionType::ctUNC);
  LConfig->SetUncPath(AUncPath);
  LConfig->SetUserName(AUserName);
  LConfig->SetPassword(APassword);
  LConfig->SetBandWidthLimit(ABandWidthLimit);
  // The limit and its switch are separate: a bandwidth passed without AWithLimit leaves the switch
  // off.
  LConfig->SetIsWithBandWidthLimit(AWithLimit);
  LResult->SetCurrentFileRepo(LRepo);
  return LResult;
}

void MountShare(const std::string& AUncPrefix, const std::filesystem::path& AFolder) {
  TRegistry LReg(HKEY_LOCAL_MACHINE);
  // A failure here returns from this helper only; the calling test records it and runs on.
  ASSERT_TRUE(LReg.OpenKey(CNetworkShareMountsKey, true));
  LReg.WriteString(AUncPrefix, AFolder.string());
}

void SetSmbPort(int APort) {
  TRegistry LReg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(LReg.OpenKey(CNetworkSharesKey, true));
  LReg.WriteInteger("SmbPort", APort);
}

void ReserveConnection(const std::string& AUncPath) {
  TRegistry LReg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(LReg.OpenKey("SOFTWARE\\ULVEX\\QUIL\\SERVER\\", true));
  // There is one value for this, so a second call replaces the earlier path.
  LReg.WriteString("ReservedUncConnection", AUncPath);
}

// Compares whole names without regard to case; a trailing delimiter on just one side makes them
// differ. If the enumeration cannot be opened, the answer is false.
bool ConnectionExists(const std::string& AUncPath) {
  HNETENUM LEnum;
  if (WNetOpenEnum(RESOURCE_CONNECTED, RESOURCETYPE_DISK, LEnum) != 0)
    return false;
  TNetResource LEntry;
  while (WNetEnumResource(*LEnum, LEntry) == 0)
    if (SameText(LEntry.lpRemoteName, AUncPath))
      return true;
  return false;
}

// A missing file reads as an empty string, just like an empty one.
std::string ReadFile(const std::filesystem::path& APath) {
  std::ifstream LIn(APath, std::ios::binary);
  std::stringstream LText;
  LText << LIn.rdbuf();
  return LText.str();
}

void WriteFile(const std::filesystem::path& APath, const std::string& AContent) {
  std::filesystem::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary | std::ios::trunc) << AContent;
}

} // namespace quil::test
