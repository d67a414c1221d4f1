/*
 * Checks the network boot records through their public accessors: numeric architecture codes
 * against the enum, the placeholder name of a boot client, the values a binding takes from a
 * repository, and the copying of address records. Each test builds its own records, so they share
 * no state and can run in any order. Equals is tested next to GetHashCode, since records that
 * compare equal must also hash alike. GetAction shows whether a setter or an Assign marked the
 * record.
 */
#include <gtest/gtest.h>

#include "datamodel/deployment/networkboot/NetworkBootRecords.h"

namespace quil {
namespace {

using enum TElementAction;

TEST(NetworkBoot, ArchitectureCodesAreTheDhcpNumbering) {
  // Codes without an entry of their own fall back to Intel_x86: 10 and 0xFFFF give the same result
  // as 0. Such a code can therefore not be recovered by converting back.
  const std::pair<std::uint16_t, TClientSystemArchitecture> LCases[] = {
      {0, TClientSystemArchitecture::Intel_x86},  {6, TClientSystemArchitecture::EFI_IA32},
      {7, TClientSystemArchitecture::EFI_BC},     {9, TClientSystemArchitecture::EFI_x86_64},
      {10, TClientSystemArchitecture::Intel_x86}, {0xFFFF, TClientSystemArchitecture::Intel_x86}};
  for (auto [LCode, LArchitecture] : LCases)
    EXPECT_EQ(ClientSystemArchitecture::Convert(LCode), LArchitecture) << LCode;
  EXPECT_EQ(ClientSystemArchitecture::Convert(TClientSystemArchitecture::EFI_x86_64), 9);
}

TEST(NetworkBoot, BootClientKeepsItsPlaceholderNameAndIsKnownByMac) {
  TBootClientInfo LClient;
  EXPECT_EQ(LClient.GetHostName(), "[NETWORK BOOT]");
  EXPECT_EQ(LClient.GetClientType(), TClientType::ctNetworkBootClient);
  // A name of blanks and tabs is ignored: the placeholder stays and the record remains unmarked.
  LClient.SetHostName("  \t");
  EXPECT_EQ(LClient.GetHostName(), "[NETWORK BOOT]");
  EXPECT_EQ(LClient.GetAction(), eaNone);
  LClient.SetHostName("pc-01");
  EXPECT_EQ(LClient.GetAction(), eaEdit);

  TBootClientInfo A, B;
  A.SetID("1");
  B.SetID("2");
  A.SetMacAddress("00:11:22:33:44:55");
  B.SetMacAddress("00:11:22:33:44:55");
  EXPECT_TRUE(A.Equals(B));
  EXPECT_EQ(A.GetHashCode(), B.GetHashCode());
  // Now the IDs agree and the MAC addresses differ, which shows that the ID alone does not make
  // two clients equal.
  B.SetID("1");
  B.SetMacAddress("00:11:22:33:44:66");
  EXPECT_FALSE(A.Equals(B));
}

TEST(NetworkBoot, BindingTakesItsRootFromEveryRepositorySet) {
  TDistribFileRepo LRepo;
  LRepo.SetID("repo-1");
  LRepo.GetClientConfiguration()->SetUncPath("\\\\server\\tftp");
  TNetworkBinding LBinding;
  LBinding.SetDistribFileRepo(&LRepo);
  // Both copied values are overwritten by hand, so setting the same repository again must copy
  // them anew and not stop because the pointer is unchanged.
  LBinding.SetTFTPRoot("changed");
  LBinding.SetDistribFileRepoId("changed");
  LBinding.SetDistribFileRepo(&LRepo);
  EXPECT_EQ(LBinding.GetTFTPRoot(), "\\\\server\\tftp");
  EXPECT_EQ(LBinding.GetDistribFileRepoId(), "repo-1");

  TNetworkBinding LOther;
  LOther.Assign(LBinding);
  // Equals and the hash ignore these two changes; only IsStateEqualTo notices a difference.
  LOther.SetID("other");
  LOther.SetIPv4Address("10.0.0.9");
  EXPECT_TRUE(LOther.Equals(LBinding));
  EXPECT_EQ(LOther.GetHashCode(), LBinding.GetHashCode());
  EXPECT_FALSE(LOther.IsStateEqualTo(LBinding));
}

TEST(NetworkBoot, AddressesStartEmptyAndCopyTheActionAsItIs) {
  TIpAddress LAddress;
  EXPECT_EQ(LAddress.GetIPv4Address(), "0.0.0.0");
  EXPECT_EQ(LAddress.GetSubnetMask(), "0.0.0.0");
  EXPECT_EQ(LAddress.GetBroadcastAddress(), "0.0.0.0");
  TIpAddress LSource;
  LSource.SetIPv4Address("10.1.1.1");
  LSource.SetAction(eaDelete);
  LAddress.SetAction(eaAdd);
  LAddress.Assign(LSource);
  // the transition rule would have made it eaAddedButDeleted
  EXPECT_EQ(LAddress.GetAction(), eaDelete);
  EXPECT_TRUE(LAddress.Equals(LSource));
  EXPECT_EQ(LAddress.GetHashCode(), LSource.GetHashCode());
}

} // namespace
} // namespace quil
