#pragma once
// The host side of plug-in libraries: TUlvexPlugin is one loaded library, TUlvexPluginManager
// a list of them with message broadcast, named commands and the process-wide registry of
// shared service plug-ins. The binary interface a library implements is UlvexPluginAbi.h.

#include "agentruntime/plugins/UlvexPluginAbi.h"
#include "platform/MainLoop.h"
#include "platform/rtl/SysUtils.h"
#include "platform/windows/DynamicLibrary.h"
#include "platform/windows/Security.h" // uid_t

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace quil {

QUIL_DECLARE_EXCEPTION(EUlvexPluginError, Exception);

// An argument list as it crosses to a plug-in: borrowed for the call.
using TPluginArgs = std::span<const UlvexPluginArg>;

// An argument list that owns the texts it hands out.
class TPluginArgList {
public:
  TPluginArgList& AddInteger(int32_t AValue);
  TPluginArgList& AddBoolean(bool AValue);
  TPluginArgList& AddText(std::string AValue);
  TPluginArgList& AddPointer(void* AValue);
  TPluginArgList& AddObject(void* AValue);
  TPluginArgList& AddInterface(void* AValue);
  // Texts are copied; integers, booleans, pointers, objects and interfaces keep their values.
  static TPluginArgList CopyOf(TPluginArgs AArgs);

  TPluginArgs Args() const noexcept { return FItems; }
  operator TPluginArgs() const noexcept { return FItems; }

private:
  TPluginArgList& Add(uint8_t AType, void* APointer);
  std::vector<UlvexPluginArg> FItems;
  std::deque<std::string> FTexts; // stable addresses for the items' text pointers
};

// The index of the last argument, as the exports take it: -1 for an empty list.
inline int32_t ArgsHigh(TPluginArgs AArgs) noexcept {
  return static_cast<int32_t>(AArgs.size()) - 1;
}
// The list a plug-in passed; an empty one for a null pointer or a negative last index.
TPluginArgs ArgsOf(const UlvexPluginArg* AParams, int32_t AHigh) noexcept;

class TUlvexPlugin;
class TUlvexPluginManager;

using TCommandMethod = std::function<bool(TUlvexPlugin& APlugin, TPluginArgs AParams)>;
using TUlvexMessageEvent = std::function<bool(int32_t AMsgID, TPluginArgs AParams)>;

// Whether a plug-in file may be loaded by a process that runs as AOwner: the file and its
// folder must be owned by AOwner and writable by nobody else. Empty when it may, else the
// reason. A link is judged by the file it leads to.
std::string CheckPluginFileTrust(const std::filesystem::path& AFileName, uid_t AOwner);
// The program runs on without the library: the event log and the program's status say so, once.
void ReportLibraryNotLoaded(const std::string& AFileName, const std::string& AReason);

class TUlvexPlugin {
public:
  explicit TUlvexPlugin(TUlvexPluginManager* APluginManager);
  ~TUlvexPlugin();
  TUlvexPlugin(const TUlvexPlugin&) = delete;
  TUlvexPlugin& operator=(const TUlvexPlugin&) = delete;

  [[nodiscard]] bool LoadPlugin(const std::string& AFileName, TPluginArgs AParams = {});
  // The result of "Finalize" (true without one); false when nothing was loaded.
  bool UnloadPlugin();
  // Frees the library only when "Finalize" succeeds (or is missing); a plug-in whose
  // "Finalize" answers false or raises (logged) stays loaded for another try.
  bool TryUnloadPlugin();
  bool SendMessage(bool AAlertOnError, int32_t AMsgID, TPluginArgs AParams = {});
  bool SendMessageToHost(int32_t AMsgID, TPluginArgs AParams = {});
  // Raises EUlvexPluginError "Command already registered" for a name already present.
  void RegisterCommand(const std::string& ACommandName, TCommandMethod ACallback);
  void UnregisterCommand(const std::string& ACommandName);
  bool ExecuteCommand(const std::string& ACommandName, TPluginArgs AParams = {});

  bool GetLoaded() const noexcept { return FLoaded; }
  const std::string& GetFileName() const noexcept { return FFileName; }
  const TDynamicLibrary& GetHandle() const noexcept { return FHandle; }
  TUlvexPluginManager* GetPluginManager() const noexcept { return FPluginManager; }
  int32_t GetUsageCounter() const noexcept { return FUsageCounter; }
  void SetUsageCounter(int32_t AValue) noexcept { FUsageCounter = AValue; }
  int32_t GetLastWinError() const noexcept { return FLastWinError; }

  // What the plug-in's exports receive, and the object behind it.
  UlvexPluginHost* HostHandle() noexcept { return &FHost; }
  static TUlvexPlugin* FromHostHandle(UlvexPluginHost* AHandle) noexcept;

private:
  struct THostBlock : UlvexPluginHost {
    TUlvexPlugin* Owner;
  };

  bool FailLoad(int32_t ACode, const std::string& AFileName, const std::string& AReason);

  THostBlock FHost;
  TDynamicLibrary FHandle;
  bool FLoaded = false;
  std::string FFileName;
  TUlvexPluginManager* FPluginManager; // not owned
  int32_t FUsageCounter = 0;
  int32_t FLastWinError = 0;
  std::unordered_map<std::string, TCommandMethod> FCommandHash;
};

class TUlvexPluginManager {
public:
  // With a loop, messages from plug-ins are handled on the loop's thread only, and the loop
  // owns the plug-in list; the loop must outlive this manager or end before it.
  explicit TUlvexPluginManager(platform::TMainLoop* AMessageLoop = nullptr);
  // Finalises, unloads and frees every plug-in, the last loaded first; a message still on its
  // way to the loop is dropped.
  ~TUlvexPluginManager();
  TUlvexPluginManager(const TUlvexPluginManager&) = delete;
  TUlvexPluginManager& operator=(const TUlvexPluginManager&) = delete;

  // On success the plug-in joins the list and APlugin points to it; on failure APlugin keeps
  // its value.
  [[nodiscard]] bool LoadPlugin(const std::string& AFileName, TUlvexPlugin*& APlugin, TPluginArgs AParams = {});
  [[nodiscard]] bool LoadPlugin(bool AAlertOnError, const std::string& AFileName, TUlvexPlugin*& APlugin,
                                TPluginArgs AParams = {});

  bool SendMessage(TUlvexPlugin* APlugin, int32_t AMsgID, TPluginArgs AParams = {});
  bool SendMessage(bool AAlertOnError, TUlvexPlugin* APlugin, int32_t AMsgID, TPluginArgs AParams = {});
  // Every plug-in in list order; true when all answered true. A plug-in that raises is
  // logged and leaves the result alone.
  bool SendMessageToAll(int32_t AMsgID, TPluginArgs AParams = {});
  bool SendCommand(int APluginIndex, const std::string& ACommandName, TPluginArgs AParams = {});
  bool SendCommand(TUlvexPlugin* APlugin, const std::string& ACommandName, TPluginArgs AParams = {});

  TUlvexPlugin* GetPlugin(int AIndex) const noexcept;
  TUlvexPlugin* GetPlugins(int AIndex) const noexcept { return GetPlugin(AIndex); }
  int GetPluginCount() const noexcept { return static_cast<int>(FPlugins.size()); }

  // Unloads and frees a plug-in of this manager; errors are logged and swallowed.
  void Delete(TUlvexPlugin* APlugin);
  bool UnloadPlugin(TUlvexPlugin* APlugin);
  void Clear();
  bool UnloadAllPlugins();

  // Runs the handler; with a message loop, only on the loop's thread: a message from any other
  // thread is posted there with a copy of its arguments and answered false.
  bool DoMessage(int32_t AMsgID, TPluginArgs AParams = {});
  const TUlvexMessageEvent& GetOnMessage() const noexcept { return FOnMessage; }
  void SetOnMessage(TUlvexMessageEvent AEvent) { FOnMessage = std::move(AEvent); }

  // The shared service plug-in of a file (names compared ignoring case), loaded through this
  // manager on first request; every request counts one use.
  bool RequestService(const std::string& AFileName, TUlvexPlugin*& APlugin);
  // Releases one use; the last one unloads the plug-in. False for a plug-in that is no service.
  bool DropService(TUlvexPlugin* APlugin);

  // Keeps the library of each plug-in that loaded mapped after the plug-in unloads, so that
  // the next load of the same file runs "Initialize" again but neither maps the file nor runs
  // its static initialisation again. A file replaced since is mapped anew; the checks a load
  // makes of the file are made as always. Off by default.
  void SetKeepLibrariesMapped(bool AValue);
  // Lets the library kept for that file name go with its last plug-in.
  void ReleaseLibrary(const std::string& AFileName);

private:
  friend class TUlvexPlugin;
  // AFile as found for AFileName, mapped or shared from the one kept mapped.
  bool MapLibrary(const std::string& AFileName, const std::filesystem::path& AFile, TDynamicLibrary& ALibrary);
  void KeepLibrary(const std::string& AFileName, const TDynamicLibrary& ALibrary);

  // Lets a posted message reach this manager only while it lives.
  struct TMessageGate {
    std::recursive_mutex Lock;
    TUlvexPluginManager* Manager;
  };

  struct TKeptLibrary {
    TDynamicLibrary Library;
    // The file was replaced while its old mapping was in use, and the loader hands out what
    // is mapped under a name: a load is kept only once it mapped the file afresh.
    bool Replaced = false;
  };

  bool FKeepLibrariesMapped = false;
  std::unordered_map<std::string, TKeptLibrary> FKeptLibraries; // by file name as loaded
  std::vector<std::unique_ptr<TUlvexPlugin>> FPlugins;
  TUlvexMessageEvent FOnMessage;
  platform::TMainLoop* FLoop; // not owned
  std::shared_ptr<TMessageGate> FGate;
};

} // namespace quil
