/*
 * Checks how a plug-in file is assigned its kind from a table of folders and extensions, and that
 * the table does not contradict itself. The first test feeds paths to the lookup; the second walks
 * the table and asks for its entries by name.
 */
#include "agentruntime/plugins/PluginKinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quil {
namespace {

// Letter case does not count in folder or extension. An extension that belongs to one kind decides
// even in a foreign folder, as with .mgp, while a shared one such as .so or .sco also needs the
// right folder.
TEST(PluginKinds, FilesAreKnownByFolderAndExtension) {
  const struct {
    const char* File;
    const char* Kind; // nullptr: no kind
  } cases[] = {
      {"/opt/quil/agent/Plugins/Managers/ListenerHub.mgp", "Manager"},
      {"/opt/quil/agent/plugins/receivers/JobInbox.RCP", "Receiver"},
      {"/tmp/elsewhere/Test.mgp", "Manager"},
      {"/opt/quil/agent/Plugins/RepoLinkPlugins/libShareHop.so", "Repository"},
      {"/opt/quil/agent/Plugins/Sys/libGrantAll.so", "System"},
      {"/opt/quil/agent/Plugins/Scanners/libScan.so", "ScannerLibrary"},
      {"/opt/quil/agent/Plugins/Scanners/Scan.scp", "Scanner"},
      {"/opt/quil/agent/JobServices/libUlvex.JobServices.AgentTask.so", "JobService"},
      {"/opt/quil/agent/VantriConditions/Cond.sco", "VantriCondition"},
      {"/opt/quil/agent/Other/Cond.sco", nullptr},     // two kinds share the extension
      {"/opt/quil/agent/libQuilCore.so", nullptr},     // a library of the agent folder
      {"/opt/quil/agent/Sys/libGrantAll.so", nullptr}, // folders match by whole names
      {"/opt/quil/agent/Plugins/Managers/README", nullptr},
  };
  for (const auto& c : cases) {
    const TPluginKind* kind = PluginKindOfFile(c.File);
    if (c.Kind == nullptr) {
      // The streamed text is built only when the check fails, so a null kind is not dereferenced
      // here.
      EXPECT_EQ(kind, nullptr) << c.File << " taken for " << kind->Name;
    } else {
      ASSERT_NE(kind, nullptr) << c.File;
      EXPECT_EQ(kind->Name, c.Kind) << c.File;
    }
  }
}

TEST(PluginKinds, TableIsConsistent) {
  std::set<std::string> names, places;
  for (const TPluginKind& kind : PluginKinds) {
    EXPECT_TRUE(names.insert(std::string(kind.Name)).second) << kind.Name;
    EXPECT_TRUE(places.insert(std::string(kind.Folder) + "." + std::string(kind.Extension)).second) << kind.Name;
    // The same address is asked for, not just an equal entry: the lookup points into the table,
    // and the loop has to take references for that.
    EXPECT_EQ(FindPluginKind(kind.Name), &kind);
  }
  EXPECT_EQ(FindPluginKind("manager"), nullptr) << "kind names are exact";
  EXPECT_EQ((std::vector<std::string_view>{"UlvexPluginAbiVersion", "Initialize"}),
            FindPluginKind("Receiver")->RequiredExportList());
  EXPECT_EQ((std::vector<std::string_view>{"CreatePlugin"}), FindPluginKind("Repository")->RequiredExportList());
  EXPECT_TRUE(FindPluginKind("JobService")->RequiredExportList().empty());
}

} // namespace
} // namespace quil
