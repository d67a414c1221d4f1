/*
 * Pins down how Windows-style paths become Linux ones. The first test feeds ToLinuxPath a table of
 * inputs with their expected results, the second checks how ToAgentPath applies the same
 * translation and then decides whether to put a folder in front.
 */
#include "platform/windows/PathTranslation.h"

#include "platform/PlatformPaths.h"

#include <gtest/gtest.h>

using namespace quil::platform;

TEST(PathTranslation, WindowsPathsTakeTheirLinuxForm) {
  // Only the last component decides about renaming: Plugins\Sys\GrantAll.dll ends in
  // libGrantAll.so, whereas the folder in Plugins.dll\Name.txt keeps its name. A bare .dll has no
  // stem and stays as it is.
  struct TCase {
    const char* Windows;
    const char* Linux;
  } cases[] = {
      {"Plugins\\Sys\\GrantAll.dll", "Plugins/Sys/libGrantAll.so"},
      {"RepoLink.dll", "libRepoLink.so"},
      {"keyhold.DLL", "libkeyhold.so"},
      {"Plugins\\RepoLinkPlugins\\*.dll", "Plugins/RepoLinkPlugins/lib*.so"},
      {"/opt/quil/Plugins\\Sys\\GrantAll.dll", "/opt/quil/Plugins/Sys/libGrantAll.so"},
      {"Plugins\\Managers\\ListenerHub.mgp", "Plugins/Managers/ListenerHub.mgp"},
      {"Plugins\\Receivers\\JobInbox.rcp", "Plugins/Receivers/JobInbox.rcp"},
      {"Plugins\\Scanners\\Hardware.scp", "Plugins/Scanners/Hardware.scp"},
      {"Plugins\\CommPlugins\\x.ccp", "Plugins/CommPlugins/x.ccp"},
      {"Plugins\\Services\\x.svp", "Plugins/Services/x.svp"},
      {"VantriCommands\\x.sco", "VantriCommands/x.sco"},
      {"Vesper.exe", "Vesper"},
      {"C:\\Agent\\QuilConsole.EXE", "C:/Agent/QuilConsole"},
      {"Updates\\Full\\Client.zip", "Updates/Full/Client.zip"},
      {"CommunicatorPorts\\", "CommunicatorPorts/"},
      {"Plugins.dll\\Name.txt", "Plugins.dll/Name.txt"},
      {".dll", ".dll"},
      {"\\\\server\\share\\dir", "//server/share/dir"},
      {"\\\\?\\UNC\\server\\share\\x", "//server/share/x"},
      {"\\\\?\\/var/lib/quil/x.dll", "/var/lib/quil/libx.so"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ToLinuxPath(c.Windows), c.Linux) << c.Windows;
}

TEST(PathTranslation, RelativePathsLieInTheAgentFolder) {
  EXPECT_EQ(ToAgentPath("Plugins\\Sys\\GrantAll.dll"), ProgramDir() / "Plugins/Sys/libGrantAll.so");
  EXPECT_EQ(ToAgentPath("Client.ini", "/opt/quil"), "/opt/quil/Client.ini");
  EXPECT_EQ(ToAgentPath("/etc/x.dll", "/opt/quil"), "/etc/libx.so");
  // A drive letter makes the path absolute, as a leading slash does, so the given folder is not
  // put in front.
  EXPECT_EQ(ToAgentPath("C:\\Windows\\Temp", "/opt/quil"), "C:/Windows/Temp");
}
