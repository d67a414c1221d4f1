/*
 * Checks the installer manager and the uninstall command on real Debian packages, and the command
 * line, error code and process helpers they are used with. The fixture makes an empty package
 * database and root in a temporary folder, builds packages with dpkg-deb and installs them through
 * the backend. Tests then act through the manager or the command and compare result codes, the
 * database and the files on disk. Results and properties carry Windows Installer names although
 * dpkg does the work. The manager shares the fixture's backend, so changes made through one are
 * visible through the other.
 */
#include "service/hostsetup/MsiCommands.h"
#include "service/hostsetup/MsiManager.h"

#include "platform/windows/InstallerProcess.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace quil;
namespace fs = std::filesystem;

namespace {

// A private package database with packages built by dpkg-deb and installed into a private root.
class Installer : public testing::Test {
protected:
  void SetUp() override {
    for (const char* sub : {"admin/updates", "admin/info", "admin/triggers", "root"})
      fs::create_directories(FDir / sub);
    // dpkg needs a status file even when nothing is installed. Opening the stream creates it
    // empty.
    std::ofstream(FDir / "admin/status").flush();
    FBackend = std::make_shared<TDpkgInstallerBackend>(
        TDpkgSettings{(FDir / "admin").string(), (FDir / "root").string(), true});
  }

  // Each package holds one file under usr/share, which lets a test see on disk whether it is
  // installed. The .deb is named by the package alone, so building a second version overwrites the
  // first, and a path returned earlier then leads to the newer package.
  std::string Build(const std::string& AName, const std::string& AVersion) {
    const fs::path folder = FDir / ("src-" + AName);
    fs::create_directories(folder / "DEBIAN");
    fs::create_directories(folder / "usr/share" / AName);
    std::ofstream(folder / "DEBIAN/control") << "Package: " << AName << "\nVersion: " << AVersion
                                             << "\nArchitecture: all\nMaintainer: Test Maker <maker@example.org>\n"
                                                "Description: Package "
                                             << AName << "\n Long text.\n";
    std::ofstream(folder / "usr/share" / AName / "file") << "x\n";
    const std::string deb = (FDir / (AName + ".deb")).string();
    // The option records the files as owned by root, so the build itself needs no root rights.
    const auto result = platform::RunTool({"dpkg-deb", "--root-owner-group", "--build", folder.string(), deb});
    EXPECT_EQ(result.ExitCode, 0) << result.Errors;
    return deb;
  }

  void Install(const std::string& AName, const std::string& AVersion = "1.0-1") {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(FBackend->InstallPackage(Build(AName, AVersion)), INSTALL_SUCCESS);
  }

  // Asks dpkg-query directly, so that the version is checked without the manager under test.
  std::string InstalledVersion(const std::string& AName) {
    return platform::RunTool(
               {"dpkg-query", "--admindir=" + (FDir / "admin").string(), "-W", "-f", "${Version}", "--", AName})
        .Output;
  }

  test::TempDir FTemp;
  // Initialized from FTemp, which must therefore stay declared before it.
  fs::path FDir = FTemp.Path();
  std::shared_ptr<TDpkgInstallerBackend> FBackend;
};

} // namespace

TEST_F(Installer, ListsInstalledProductsAndReadsTheirProperties) {
  Install("quil-alpha", "2.1-4");
  Install("quil-beta");
  TMsiManager manager(FBackend);
  TStringHash products(false);
  manager.GetInstalledProducts(products);
  EXPECT_EQ(products.GetItemCount(), 2);
  // The package name serves as both product code and product name.
  EXPECT_EQ(products.GetItems("quil-alpha"), "quil-alpha");

  TStringHash all(false), publicOnly(false);
  manager.ReadProductProperties("quil-alpha", all, false);
  // The properties come from the control fields: Version, Maintainer and the first line of
  // Description. The long text below that line is not part of ARPCOMMENTS.
  EXPECT_EQ(all.GetItems("ProductVersion"), "2.1-4");
  EXPECT_EQ(all.GetItems("Manufacturer"), "Test Maker <maker@example.org>");
  EXPECT_EQ(all.GetItems("ARPCOMMENTS"), "Package quil-alpha");
  manager.ReadProductProperties("quil-alpha", publicOnly, true);
  // ProductName contains lower-case letters, so it is not public and is filtered out; ALLUSERS
  // passes.
  EXPECT_FALSE(publicOnly.Exists("ProductName"));
  EXPECT_EQ(publicOnly.GetItems("ALLUSERS"), "1");

  EXPECT_TRUE(manager.MSIProductIsInstalled("quil-beta"));
  EXPECT_FALSE(manager.MSIProductIsInstalled("quil-gamma"));
}

TEST_F(Installer, ReadsThePropertiesOfAPackageFileAndRefusesABrokenOne) {
  const std::string deb = Build("quil-file", "0.9");
  TMsiManager manager(FBackend);
  TStringHash properties(false);
  manager.ReadMsiFileProperties(deb, properties, false);
  EXPECT_EQ(properties.GetItems("ProductCode"), "quil-file");
  EXPECT_EQ(properties.GetItems("ProductVersion"), "0.9");
  EXPECT_NO_THROW(manager.VerifyPackage(deb));

  std::ofstream(FDir / "broken.deb") << "not a package";
  EXPECT_THROW(manager.VerifyPackage((FDir / "broken.deb").string()), EMsiError);
  // A path that looks like a dpkg option has to fail as a package file and not be obeyed as an
  // option.
  EXPECT_THROW(manager.ReadMsiFileProperties("--admindir=/", properties, false), EMsiError);
}

TEST_F(Installer, AnUnknownProductNameIsReportedByName) {
  TMsiManager manager(FBackend);
  TStringHash properties(false);
  // Caught by hand because the message text is checked too. FAIL covers the case that nothing is
  // thrown.
  try {
    manager.ReadProductProperties("quil-missing", properties, false);
    FAIL() << "no error";
  } catch (const EMsiError& e) {
    EXPECT_EQ(e.Message(), "Product 'quil-missing' not found");
  }
}

TEST_F(Installer, UninstallRemovesTheProductAndRefusesUnknownAndInvalidIds) {
  Install("quil-gone");
  Install("quil-kept");
  TContainer container;
  // Registering the fixture's backend makes the resolved command work on the private database.
  RegisterInstallerServices(container, FBackend);
  container.Build();
  auto command = container.Resolve<IUninstallMsiProductCommand>();
  EXPECT_TRUE(command->Execute("quil-gone"));
  EXPECT_EQ(FBackend->QueryProductState("quil-gone"), INSTALLSTATE_UNKNOWN);
  EXPECT_FALSE(fs::exists(FDir / "root/usr/share/quil-gone/file"));

  TMsiManager manager(FBackend);
  // For a product already removed the manager returns a specific code, which the command reduces
  // to false.
  EXPECT_EQ(manager.ConfigureProductEx("quil-gone", 1, INSTALLSTATE_ABSENT, ""), INSTALL_UNKNOWN_PRODUCT);
  EXPECT_FALSE(command->Execute("quil-gone"));
  // Options, patterns and upper case never reach the package manager.
  for (const char* id : {"", "--force-all", "-r", "quil-*", "Quil-kept", "quil kept", "../quil", "{1234-ABCD}"}) {
    EXPECT_FALSE(IsValidProductCode(id)) << id;
    EXPECT_FALSE(command->Execute(id)) << id;
  }
  // Neither the pattern "quil-*" nor the differently cased "Quil-kept" has touched the installed
  // package.
  EXPECT_EQ(FBackend->QueryProductState("quil-kept"), INSTALLSTATE_DEFAULT);
}

TEST_F(Installer, ReinstallTakesThePackageOfTheInstalledVersionFromTheCache) {
  fs::create_directories(FDir / "cache");
  TDpkgSettings settings{(FDir / "admin").string(), (FDir / "root").string(), true, (FDir / "cache").string()};
  // Replaces the backend from SetUp with one that has a cache folder but keeps the same database
  // and root. The manager must be made after this to get it.
  FBackend = std::make_shared<TDpkgInstallerBackend>(settings);
  const std::string deb = Build("quil-fix", "1:2.0-1");
  ASSERT_EQ(FBackend->InstallPackage(deb), INSTALL_SUCCESS);
  // The database still lists the package as installed, so only a real reinstall brings the file
  // back.
  fs::remove(FDir / "root/usr/share/quil-fix/file");
  TMsiManager manager(FBackend);
  EXPECT_EQ(manager.ReinstallProduct("quil-fix", 0x2), INSTALL_SOURCE_ABSENT) << "nothing cached, no downloader";

  // The version is "1:2.0-1", and its colon is written as %3a in a cached file's name.
  fs::copy_file(deb, FDir / "cache/quil-fix_1%3a2.0-1_all.deb");
  // The package is in the cache by now, so these two refusals come from the mode value itself: 0
  // and 0x800 are not accepted, while 0x2 and 0x82 are.
  EXPECT_EQ(manager.ReinstallProduct("quil-fix", 0), INSTALL_INVALID_PARAMETER);
  EXPECT_EQ(manager.ReinstallProduct("quil-fix", 0x800), INSTALL_INVALID_PARAMETER);
  EXPECT_EQ(manager.ReinstallProduct("quil-fix", 0x2 | 0x80), INSTALL_SUCCESS);
  EXPECT_TRUE(fs::exists(FDir / "root/usr/share/quil-fix/file"));
  EXPECT_EQ(manager.ReinstallProduct("quil-none", 0x2), INSTALL_UNKNOWN_PRODUCT);

  // A cached file of that name that holds another version is not taken.
  fs::copy_file(Build("quil-fix", "3.0-1"), FDir / "cache/quil-fix_1%3a2.0-1_all.deb",
                fs::copy_options::overwrite_existing);
  EXPECT_EQ(manager.ReinstallProduct("quil-fix", 0x2), INSTALL_PACKAGE_INVALID);
  // The refused package, version 3.0-1, has not replaced the installed one.
  EXPECT_EQ(InstalledVersion("quil-fix"), "1:2.0-1");
}

TEST_F(Installer, APatchUpdatesOnlyAnInstalledProductAndNamesItOnlyWithAnInstallType) {
  Install("quil-app", "1.0-1");
  const std::string patch = Build("quil-app", "1.1-1");
  const std::string other = Build("quil-other", "1.0-1");
  TMsiManager manager(FBackend);
  EXPECT_EQ(manager.PatchProduct(other, "", "", 0), INSTALL_PATCH_TARGET_NOT_FOUND) << "its product is not installed";
  // With type 1 the product code must match the patch's package: "quil-else" is not "quil-app", so
  // nothing is changed. With type 0 the same code is ignored and the update goes through.
  EXPECT_EQ(manager.PatchProduct(patch, "quil-else", "", 1), INSTALL_PATCH_TARGET_NOT_FOUND);
  EXPECT_EQ(InstalledVersion("quil-app"), "1.0-1");
  EXPECT_EQ(manager.PatchProduct(patch, "quil-else", "", 0), INSTALL_SUCCESS) << "the code counts only with a type";
  EXPECT_EQ(InstalledVersion("quil-app"), "1.1-1");
  EXPECT_EQ(manager.PatchProduct(Build("quil-app", "1.2-1"), "quil-app", "REBOOT=ReallySuppress", 1), INSTALL_SUCCESS);
  EXPECT_EQ(InstalledVersion("quil-app"), "1.2-1");
  // "REBOOT" has no equals sign, so the command line is refused.
  EXPECT_EQ(manager.PatchProduct(patch, "", "REBOOT", 0), INSTALL_INVALID_COMMAND_LINE);
}

TEST_F(Installer, TheInstallerLogGetsEveryChangeWhileItsModeIsSet) {
  TMsiManager manager(FBackend);
  const fs::path log = FDir / "install.log";
  manager.SetLogFile(log.string());
  EXPECT_EQ(manager.InstallProduct(Build("quil-unlogged", "1.0"), ""), INSTALL_SUCCESS);
  EXPECT_FALSE(fs::exists(log)) << "no mode, no log";
  manager.SetLogMode(1);
  EXPECT_EQ(manager.InstallProduct(Build("quil-logged", "1.0"), ""), INSTALL_SUCCESS);
  EXPECT_EQ(manager.ConfigureProductEx("quil-logged", 1, INSTALLSTATE_ABSENT, ""), INSTALL_SUCCESS);
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("install quil-logged"), std::string::npos) << text;
  EXPECT_NE(text.find("remove quil-logged"), std::string::npos) << text;
  EXPECT_EQ(text.find("quil-unlogged"), std::string::npos);

  // A relative path, a path in a missing folder and a folder itself are all unusable. SetLogFile
  // accepts them, and the error comes with the next change, as the log mode is still set.
  for (const std::string& bad : {std::string("relative.log"), (FDir / "missing" / "x.log").string(), FDir.string()}) {
    manager.SetLogFile(bad);
    EXPECT_THROW((void)manager.InstallProduct(Build("quil-never", "1.0"), ""), EMsiError) << bad;
  }
  // The log is opened before the package is installed, so a log failure leaves the product
  // uninstalled.
  EXPECT_EQ(FBackend->QueryProductState("quil-never"), INSTALLSTATE_UNKNOWN);
}

TEST_F(Installer, CommandLineAndInstallLevelAreChecked) {
  Install("quil-cmd");
  TMsiManager manager(FBackend);
  // In order: no equals sign, no name, an unclosed quote, text after the closing quote, a
  // lower-case name, and a quote inside an unquoted value.
  for (const char* line : {"REBOOT", "=x", "A=\"open", "A=\"x\"y", "lower=1", "A=b\"c"})
    EXPECT_EQ(manager.ConfigureProductEx("quil-cmd", 1, INSTALLSTATE_LOCAL, line), INSTALL_INVALID_COMMAND_LINE)
        << line;
  std::map<std::string, std::string> properties;
  // Leading and repeated spaces are skipped, a doubled quote inside a quoted value stands for one
  // quote, and X= gives an empty value. The quoted text therefore becomes C:\A "B".
  ASSERT_TRUE(ParseInstallerCommandLine(" REBOOT=ReallySuppress  TARGETDIR=\"C:\\A \"\"B\"\"\" X= ", properties));
  EXPECT_EQ(properties, (std::map<std::string, std::string>{
                            {"REBOOT", "ReallySuppress"}, {"TARGETDIR", "C:\\A \"B\""}, {"X", ""}}));
  // 0x10000 is one above INSTALLLEVEL_MAXIMUM, which is 0xFFFF and still accepted below.
  EXPECT_EQ(manager.ConfigureProduct("quil-cmd", 0x10000, INSTALLSTATE_LOCAL), INSTALL_INVALID_PARAMETER);
  EXPECT_EQ(manager.ConfigureProduct("quil-cmd", -1, INSTALLSTATE_LOCAL), INSTALL_INVALID_PARAMETER);
  EXPECT_EQ(manager.ConfigureProduct("quil-cmd", INSTALLLEVEL_MAXIMUM, INSTALLSTATE_LOCAL), INSTALL_SUCCESS);
  EXPECT_EQ(FBackend->QueryProductState("quil-cmd"), INSTALLSTATE_DEFAULT);
  // REMOVE=ALL wins over the requested local state, so the call uninstalls the product.
  EXPECT_EQ(manager.ConfigureProductEx("quil-cmd", 0, INSTALLSTATE_LOCAL, "REMOVE=ALL"), INSTALL_SUCCESS);
  EXPECT_EQ(FBackend->QueryProductState("quil-cmd"), INSTALLSTATE_UNKNOWN);
}

TEST(MsiManager, CheckErrorHonoursTheWhiteList) {
  TMsiManager manager(std::make_shared<TDpkgInstallerBackend>());
  EXPECT_FALSE(manager.CheckError(0));
  EXPECT_TRUE(manager.CheckError(INSTALL_SUCCESS_REBOOT_REQUIRED));
  // The list holds codes as text, and 3010 is the reboot code. Other codes still count as errors.
  manager.ErrorCodeWhiteList().Add("3010");
  EXPECT_FALSE(manager.CheckError(INSTALL_SUCCESS_REBOOT_REQUIRED));
  EXPECT_TRUE(manager.CheckError(INSTALL_FAILURE));
  EXPECT_EQ(EMsiError(INSTALL_UNKNOWN_PRODUCT).ErrorCode(), 1605);
}

TEST(MsiManager, PublicPropertyNames) {
  for (const char* name : {"ALLUSERS", "_X", "A.B_1"})
    EXPECT_TRUE(IsPublicPropertyName(name)) << name;
  // A public name starts with an upper-case letter or an underscore, which rules out "1A", ".A"
  // and the empty name. Lower-case letters and hyphens are not allowed at all.
  for (const char* name : {"ProductName", "1A", ".A", "", "A-B"})
    EXPECT_FALSE(IsPublicPropertyName(name)) << name;
}

TEST(RunTool, FeedsInputCollectsOutputAndSurvivesAToolThatReadsNothing) {
  // One megabyte is more than a pipe normally holds. RunTool has to feed input and drain output
  // together, or cat would block on its output while RunTool blocks on its input.
  const std::string big(1 << 20, 'a');
  auto echoed = platform::RunTool({"cat"}, big);
  EXPECT_EQ(echoed.ExitCode, 0);
  EXPECT_EQ(echoed.Output.size(), big.size());
  // Output beyond the limit of 1000 bytes is cut off and flagged as truncated.
  auto limited = platform::RunTool({"cat"}, big, 1000);
  EXPECT_EQ(limited.Output.size(), 1000u);
  EXPECT_TRUE(limited.Truncated);
  // true exits without reading, so the write ends in a broken pipe. That must neither kill this
  // process nor spoil the tool's exit code.
  EXPECT_EQ(platform::RunTool({"true"}, big).ExitCode, 0);
  EXPECT_EQ(platform::RunTool({"sh", "-c", "echo oops >&2; exit 3"}).Errors, "oops\n");
  // A tool that cannot be started gives -1 and no exception.
  EXPECT_EQ(platform::RunTool({"/no/such/tool"}).ExitCode, -1);
}
