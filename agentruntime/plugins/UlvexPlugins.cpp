/*
 * Loads plug-in libraries, carries calls between them and the host, and unloads them again. A
 * manager owns its plug-ins; each plug-in holds the library handle, the commands the library
 * registered and a host block, whose address goes out with the calls into the library and is
 * turned back into the object when the library calls the Api functions. Messages go down through
 * SendMessage to the library's DoMessage and up through SendMessageToHost to the manager's
 * handler. Service plug-ins are also counted in a process-wide registry, so that several managers
 * can share one.
 */
#include "agentruntime/plugins/UlvexPlugins.h"

#include "agentruntime/plugins/PluginKinds.h"

#include "platform/windows/DynamicLibrary.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/EventLog.h"
#include "platform/windows/Security.h"

#include <algorithm>
#include <fmt/format.h>
#include <mutex>

namespace quil {

namespace {

// The text of the exception being handled. Taken while the library that raised it is still
// loaded: the exception object may live in its code.
std::string CurrentExceptionText() {
  try {
    // Rethrows the current exception to learn its type, so this may only be called from inside a
    // catch block; elsewhere it would end the process.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// The process-wide registry of shared service plug-ins. Never freed: plug-ins that outlive
// static destruction still find it.
struct TServiceRegistry {
  // Recursive because the same thread takes it twice: DropService holds it while it deletes a
  // plug-in, whose destructor locks the registry again.
  std::recursive_mutex Lock;
  // Borrowed pointers: the managers own the plug-ins, and a plug-in's destructor takes its own
  // entry out.
  std::vector<TUlvexPlugin*> Plugins;
};

TServiceRegistry& Services() {
  static TServiceRegistry* registry = new TServiceRegistry();
  return *registry;
}

// Answers the reason for a refusal; an empty text means that the path passed.
std::string CheckOwnerAndMode(const std::filesystem::path& APath, const char* AWhat, uid_t AOwner,
                              const platform::TFileWriters& AWriters) {
  if (AWriters.Owner != AOwner)
    return fmt::format("{} \"{}\" is owned by user {}, not by user {}", AWhat, APath.string(), AWriters.Owner, AOwner);
  if (AWriters.GroupOrOthersMayWrite)
    return fmt::format("{} \"{}\" is writable by group or others", AWhat, APath.string());
  return {};
}

std::string CheckOwnerAndMode(const std::filesystem::path& APath, const char* AWhat, uid_t AOwner) {
  // A path whose writers cannot be determined is refused, not passed over.
  const auto writers = platform::FileWriters(APath);
  if (!writers)
    return fmt::format("{} \"{}\" cannot be examined", AWhat, APath.string());
  return CheckOwnerAndMode(APath, AWhat, AOwner, *writers);
}

// The table of host operations every plug-in receives. No exception leaves it.
bool ApiSendMessageToHost(UlvexPluginHost* APlugin, int32_t AMsgID, const UlvexPluginArg* AParams, int32_t AHigh) {
  TUlvexPlugin* plugin = TUlvexPlugin::FromHostHandle(APlugin);
  if (plugin == nullptr)
    return false;
  try {
    return plugin->SendMessageToHost(AMsgID, ArgsOf(AParams, AHigh));
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "SendMessageToHost");
    return false;
  }
}

bool ApiRegisterCommand(UlvexPluginHost* APlugin, const char* ACommandName, UlvexCommandMethod ACallback) {
  TUlvexPlugin* plugin = TUlvexPlugin::FromHostHandle(APlugin);
  if (plugin == nullptr || ACommandName == nullptr || *ACommandName == '\0')
    return false;
  try {
    TCommandMethod method;
    // A null callback still takes the name, with an empty method; ExecuteCommand then answers
    // false for it.
    if (ACallback != nullptr)
      method = [ACallback](TUlvexPlugin& APlugin, TPluginArgs AParams) {
        return ACallback(APlugin.HostHandle(), AParams.data(), ArgsHigh(AParams));
      };
    plugin->RegisterCommand(ACommandName, std::move(method));
    return true;
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "RegisterCommand");
    return false;
  }
}

void ApiUnregisterCommand(UlvexPluginHost* APlugin, const char* ACommandName) {
  TUlvexPlugin* plugin = TUlvexPlugin::FromHostHandle(APlugin);
  if (plugin == nullptr || ACommandName == nullptr)
    return;
  try {
    plugin->UnregisterCommand(ACommandName);
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "UnregisterCommand");
  }
}

const char* ApiFileName(UlvexPluginHost* APlugin) {
  TUlvexPlugin* plugin = TUlvexPlugin::FromHostHandle(APlugin);
  // An unknown handle gives an empty text and not a null pointer, so a plug-in can use the result
  // as a string at once.
  return plugin != nullptr ? plugin->GetFileName().c_str() : "";
}

// The address of this table also serves as a mark: FromHostHandle accepts only handles that point
// to it.
constexpr UlvexPluginHostApi HostApi = {ULVEX_PLUGIN_ABI_VERSION, &ApiSendMessageToHost, &ApiRegisterCommand,
                                        &ApiUnregisterCommand, &ApiFileName};

} // namespace

// --- argument lists -------------------------------------------------------------------------

TPluginArgList& TPluginArgList::Add(uint8_t AType, void* APointer) {
  // Each typed argument starts as a pointer with its tag; AddInteger, AddBoolean and AddText then
  // overwrite the value in the last item.
  UlvexPluginArg& arg = FItems.emplace_back(UlvexPluginArg{});
  arg.Value.Pointer = APointer;
  arg.Type = AType;
  return *this;
}

TPluginArgList& TPluginArgList::AddInteger(int32_t AValue) {
  Add(ULVEX_ARG_INTEGER, nullptr).FItems.back().Value.Integer = AValue;
  return *this;
}

TPluginArgList& TPluginArgList::AddBoolean(bool AValue) {
  Add(ULVEX_ARG_BOOLEAN, nullptr).FItems.back().Value.Boolean = AValue;
  return *this;
}

TPluginArgList& TPluginArgList::AddText(std::string AValue) {
  // The argument points into the copy kept in FTexts, so it is valid only while this list holds
  // that text.
  const std::string& text = FTexts.emplace_back(std::move(AValue));
  Add(ULVEX_ARG_TEXT, nullptr).FItems.back().Value.Text = text.c_str();
  return *this;
}

TPluginArgList& TPluginArgList::AddPointer(void* AValue) {
  return Add(ULVEX_ARG_POINTER, AValue);
}
TPluginArgList& TPluginArgList::AddObject(void* AValue) {
  return Add(ULVEX_ARG_OBJECT, AValue);
}
TPluginArgList& TPluginArgList::AddInterface(void* AValue) {
  return Add(ULVEX_ARG_INTERFACE, AValue);
}

// Only texts are duplicated; pointers, objects and interfaces still refer to the sender's data. A
// null text is copied as the bare argument, because a std::string must not be built from a null
// pointer.
TPluginArgList TPluginArgList::CopyOf(TPluginArgs AArgs) {
  TPluginArgList copy;
  for (const UlvexPluginArg& arg : AArgs) {
    if (arg.Type == ULVEX_ARG_TEXT && arg.Value.Text != nullptr) {
      copy.AddText(arg.Value.Text);
    } else {
      copy.FItems.push_back(arg);
    }
  }
  return copy;
}

// Converts the highest index into a count: AHigh 2 gives three arguments, -1 gives none. The cast
// comes before the addition, so the largest int32_t does not overflow.
TPluginArgs ArgsOf(const UlvexPluginArg* AParams, int32_t AHigh) noexcept {
  if (AParams == nullptr || AHigh < 0)
    return {};
  return TPluginArgs(AParams, static_cast<std::size_t>(AHigh) + 1);
}

void ReportLibraryNotLoaded(const std::string& AFileName, const std::string& AReason) {
  platform::RaiseCondition("library " + AFileName,
                           fmt::format("The library \"{}\" is not loaded: {}", AFileName, AReason));
}

// Answers why the file is refused, or an empty text. The folder counts as much as the file, since
// whoever may write to it can put another file under the same name. A link or a relative name
// takes the second way, where the resolved target and the target's folder are examined.
std::string CheckPluginFileTrust(const std::filesystem::path& AFileName, uid_t AOwner) {
  // A regular file that is no link has its entry in the folder its name's parent leads to:
  // the folder the resolved name would give, without resolving each part of the name.
  if (AFileName.is_absolute())
    if (const auto writers = platform::RegularFileWriters(AFileName)) {
      // Uses the writers already read above, so the file is not examined a second time.
      std::string reason = CheckOwnerAndMode(AFileName, "file", AOwner, *writers);
      if (reason.empty())
        reason = CheckOwnerAndMode(AFileName.parent_path(), "folder", AOwner);
      return reason;
    }
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::canonical(AFileName, ec);
  if (ec)
    return fmt::format("file \"{}\" cannot be resolved: {}", AFileName.string(), ec.message());
  std::string reason = CheckOwnerAndMode(file, "file", AOwner);
  if (reason.empty())
    reason = CheckOwnerAndMode(file.parent_path(), "folder", AOwner);
  return reason;
}

// --- TUlvexPlugin ---------------------------------------------------------------------------

TUlvexPlugin::TUlvexPlugin(TUlvexPluginManager* APluginManager) : FPluginManager(APluginManager) {
  FHost.Api = &HostApi;
  // The way back from the C handle to this object; FromHostHandle reads it.
  FHost.Owner = this;
}

TUlvexPlugin::~TUlvexPlugin() {
  {
    // The plug-in leaves the registry before it is unloaded, so RequestService cannot hand it out
    // while it is going away. The lock is released before "Finalize" runs.
    TServiceRegistry& services = Services();
    std::lock_guard lock(services.Lock);
    std::erase(services.Plugins, this);
  }
  try {
    // Does nothing if the plug-in is unloaded already, as after Delete. Otherwise it may throw
    // when "Finalize" raised, which must not leave a destructor.
    UnloadPlugin();
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "while unloading plugin");
  }
}

TUlvexPlugin* TUlvexPlugin::FromHostHandle(UlvexPluginHost* AHandle) noexcept {
  // The cast below is valid only for a block that a TUlvexPlugin set up, and the table's address
  // tells such a block from a foreign one.
  if (AHandle == nullptr || AHandle->Api != &HostApi)
    return nullptr;
  return static_cast<THostBlock*>(AHandle)->Owner;
}

// Records the code, logs it and reports the library as not loaded. It answers false in every case,
// so that callers can return its result directly. Missing exports and a failed "Initialize" do not
// pass through here: they are only logged and leave FLastWinError as it was.
bool TUlvexPlugin::FailLoad(int32_t ACode, const std::string& AFileName, const std::string& AReason) {
  auto log = UlvexLogger();
  FLastWinError = ACode;
  log->LogError("Failed to load library \"%s\" (%d)", AFileName, ACode);
  if (!AReason.empty())
    log->LogError(AReason);
  log->LogWin32Error("Error", static_cast<uint32_t>(ACode), true);
  ReportLibraryNotLoaded(AFileName, AReason.empty() ? fmt::format("error {}", ACode) : AReason);
  return false;
}

// Checks the file, maps it, compares the interface version, looks for the required exports and
// only then calls "Initialize". FLoaded and FFileName are set after that call has succeeded, so
// while it runs SendMessage answers false. Each failure after mapping unloads the library again,
// which leaves the object ready for another attempt.
bool TUlvexPlugin::LoadPlugin(const std::string& AFileName, TPluginArgs AParams) {
  auto log = UlvexLogger();
  auto trace = log->TrackMethod(this, "LoadPlugin");
  // A second load is refused and leaves the loaded library untouched.
  if (FLoaded) {
    log->LogMessage("already loaded!");
    return false;
  }
  log->LogValue("Pluginfile", AFileName);

  const std::filesystem::path file = FindFileIgnoringCase(AFileName);
  // Code that runs as root is only taken from files that only root can change.
  if (platform::EffectiveUserId() == 0 && file.is_absolute()) {
    if (std::string reason = CheckPluginFileTrust(file, 0); !reason.empty()) {
      // Missing at the check is missing for the load too: a file that appears meanwhile is
      // never loaded unchecked.
      std::error_code ec;
      if (!std::filesystem::exists(file, ec))
        return FailLoad(ERROR_MOD_NOT_FOUND, AFileName, "Library \"" + file.string() + "\" not found");
      return FailLoad(ERROR_ACCESS_DENIED, AFileName, "Refusing plugin: " + reason);
    }
  }
  // A manager may supply a mapping it has kept from an earlier load; a plug-in without a manager
  // loads the file directly.
  const bool loaded =
      FPluginManager != nullptr ? FPluginManager->MapLibrary(AFileName, file, FHandle) : FHandle.Load(file);
  log->LogMessage("executed LoadLibrary successfully");
  if (!loaded)
    return FailLoad(FHandle.ErrorCode(), AFileName, FHandle.ErrorText());

  auto abiVersion = FHandle.GetProc<UlvexPluginAbiVersionProc>("UlvexPluginAbiVersion");
  // The version is asked before any arguments or the host block are handed over, because both
  // sides must agree on the layout of those structures.
  if (abiVersion == nullptr || abiVersion() != ULVEX_PLUGIN_ABI_VERSION) {
    FHandle.Unload();
    return FailLoad(ERROR_BAD_EXE_FORMAT, AFileName,
                    fmt::format("Plugin does not implement interface version {}", ULVEX_PLUGIN_ABI_VERSION));
  }

  // The exports the file's kind requires; a file of another kind is taken for a manager.
  const TPluginKind* kind = PluginKindOfFile(file);
  // Whichever kind remains, its export list equals that of "Manager". The table must contain a
  // kind of that name, as the result of the search is used without a null test.
  if (kind == nullptr || kind->RequiredExports != FindPluginKind("Manager")->RequiredExports)
    kind = FindPluginKind("Manager");
  for (std::string_view name : kind->RequiredExportList())
    if (FHandle.GetProcAddress(std::string(name)) == nullptr) {
      log->LogMessage(name == "Initialize" ? std::string("trying to free library because initialize was not found")
                                           : fmt::format("trying to free library because {} was not found", name));
      FHandle.Unload();
      log->LogMessage("freed library");
      return false;
    }
  auto initialize = FHandle.GetProc<UlvexInitializeProc>("Initialize");

  bool success = true;
  // Starts as false, so an "Initialize" that raises counts as failed although success is still
  // true.
  bool result = false;
  try {
    result = initialize(AParams.data(), ArgsHigh(AParams), &success, HostHandle());
    log->LogMessage("called initialize successfully");
  } catch (...) {
    log->LogError("Initialize of \"%s\" raised: %s", AFileName, CurrentExceptionText());
  }
  if (result && success) {
    FLoaded = true;
    // The name is kept as the caller gave it, not as the file found; RequestService compares with
    // this spelling, and KeepLibrary uses it as its key.
    FFileName = AFileName;
    // Reached only after a successful "Initialize", so a library that refused to start is not
    // kept.
    if (FPluginManager != nullptr)
      FPluginManager->KeepLibrary(AFileName, FHandle);
    return true;
  }
  log->LogMessage("trying to free library because initialize failed");
  // Commands it registered point into the library that goes now.
  FCommandHash.clear();
  FHandle.Unload();
  log->LogError("Initialize failed");
  return false;
}

// Unloads whatever "Finalize" answers or raises; TryUnloadPlugin is the variant that respects a
// refusal. The answer is that of "Finalize", true when there is no such export and false when
// nothing was loaded.
bool TUlvexPlugin::UnloadPlugin() {
  if (!FLoaded)
    return false;
  auto log = UlvexLogger();
  bool result = true;
  std::string raised;
  if (auto finalize = FHandle.GetProc<UlvexFinalizeProc>("Finalize")) {
    try {
      result = finalize(HostHandle());
    } catch (...) {
      raised = CurrentExceptionText();
    }
  }
  // The commands go before the library does, as their callbacks point into its code.
  FCommandHash.clear();
  // The name is still needed for the messages below; the member is cleared explicitly because a
  // moved-from string has no specified content.
  const std::string fileName = std::move(FFileName);
  FFileName.clear();
  FLoaded = false;
  if (!FHandle.Unload())
    log->LogWin32Error(fmt::format("Failed to unload plugin: {}", fileName), static_cast<uint32_t>(FHandle.ErrorCode()),
                       true);
  // Thrown last, when the object is already in its unloaded state. The text was taken while the
  // library was still mapped.
  if (!raised.empty())
    throw EUlvexPluginError(fmt::format("\"Finalize\" of plugin \"{}\" raised: {}", fileName, raised));
  return result;
}

// True means that the plug-in is unloaded, also when it was not loaded to begin with. If
// "Finalize" answers false or raises, the library, its commands and its name all stay, so the call
// can be repeated; "Finalize" may therefore run more than once.
bool TUlvexPlugin::TryUnloadPlugin() {
  if (!FLoaded)
    return true;
  if (auto finalize = FHandle.GetProc<UlvexFinalizeProc>("Finalize")) {
    bool result = false;
    try {
      result = finalize(HostHandle());
    } catch (...) {
      UlvexLogger()->LogError(
          fmt::format("\"Finalize\" of plugin \"{}\" raised: {}", FFileName, CurrentExceptionText()));
      return false;
    }
    if (!result) {
      UlvexLogger()->LogWarning(fmt::format("\"Finalize\" of plugin \"{}\" failed", FFileName));
      return false;
    }
  }
  FCommandHash.clear();
  const std::string fileName = std::move(FFileName);
  FFileName.clear();
  FLoaded = false;
  // A failure here is only logged: "Finalize" has agreed, and the object already counts as
  // unloaded.
  if (!FHandle.Unload())
    UlvexLogger()->LogWin32Error(fmt::format("Failed to unload plugin: {}", fileName),
                                 static_cast<uint32_t>(FHandle.ErrorCode()), true);
  return true;
}

bool TUlvexPlugin::SendMessage(bool /*AAlertOnError*/, int32_t AMsgID, TPluginArgs AParams) {
  if (!FLoaded)
    return false;
  auto doMessage = FHandle.GetProc<UlvexDoMessageProc>("DoMessage");
  // The export is optional; a plug-in without it answers false, just like one that declines the
  // message.
  if (doMessage == nullptr)
    return false;
  try {
    return doMessage(AMsgID, AParams.data(), ArgsHigh(AParams), HostHandle());
  } catch (...) {
    // Replaces the library's exception with one of the host's own that carries only text, so no
    // object from the library's code travels on to the caller.
    throw EUlvexPluginError(
        fmt::format("\"DoMessage\" ({}) of plugin \"{}\" raised: {}", AMsgID, FFileName, CurrentExceptionText()));
  }
}

bool TUlvexPlugin::SendMessageToHost(int32_t AMsgID, TPluginArgs AParams) {
  // A plug-in created without a manager has nobody to receive its messages.
  if (FPluginManager == nullptr)
    return false;
  return FPluginManager->DoMessage(AMsgID, AParams);
}

void TUlvexPlugin::RegisterCommand(const std::string& ACommandName, TCommandMethod ACallback) {
  // The first registration stays in force; to replace a command it must be unregistered first.
  if (FCommandHash.contains(ACommandName))
    throw EUlvexPluginError("Command already registered");
  FCommandHash.emplace(ACommandName, std::move(ACallback));
}

void TUlvexPlugin::UnregisterCommand(const std::string& ACommandName) {
  FCommandHash.erase(ACommandName);
}

// False can mean an unknown name, a command without a callback or a callback that answered false;
// the log tells the first two apart. Exceptions from the callback pass to the caller.
bool TUlvexPlugin::ExecuteCommand(const std::string& ACommandName, TPluginArgs AParams) {
  auto log = UlvexLogger();
  auto trace = log->TrackMethod(this, "ExecuteCommand");
  log->LogValue("Requested command", ACommandName);
  log->LogValue("Plugin file", FFileName);
  auto found = FCommandHash.find(ACommandName);
  if (found == FCommandHash.end())
    return false;
  log->LogDebug("Command found in hash");
  if (!found->second)
    return false;
  log->LogDebug("Callback method for command found");
  // A copy: the command may unregister itself.
  TCommandMethod callback = found->second;
  return callback(*this, AParams);
}

// --- TUlvexPluginManager --------------------------------------------------------------------

TUlvexPluginManager::TUlvexPluginManager(platform::TMainLoop* AMessageLoop)
    : FLoop(AMessageLoop), FGate(std::make_shared<TMessageGate>()) {
  // Posted messages share the gate, so it outlives the manager as long as one of them is waiting.
  FGate->Manager = this;
}

TUlvexPluginManager::~TUlvexPluginManager() {
  auto trace = UlvexLogger()->TrackMethod("TUlvexPluginManager.Destroy");
  {
    // waits for a posted message that runs now
    std::lock_guard lock(FGate->Lock);
    FGate->Manager = nullptr;
  }
  // Comes after the gate is closed: a message that a plug-in posts to the loop during its
  // "Finalize" finds no manager and is dropped.
  Clear();
}

// The plug-in joins the list only once it is loaded, so during "Initialize" the manager does not
// list it yet. On failure the new object is destroyed and APlugin keeps its previous value.
bool TUlvexPluginManager::LoadPlugin(const std::string& AFileName, TUlvexPlugin*& APlugin, TPluginArgs AParams) {
  auto plugin = std::make_unique<TUlvexPlugin>(this);
  if (!plugin->LoadPlugin(AFileName, AParams))
    return false;
  APlugin = plugin.get();
  FPlugins.push_back(std::move(plugin));
  return true;
}

// The alert flag has no effect; the call is the same as the one without it.
bool TUlvexPluginManager::LoadPlugin(bool /*AAlertOnError*/, const std::string& AFileName, TUlvexPlugin*& APlugin,
                                     TPluginArgs AParams) {
  return LoadPlugin(AFileName, APlugin, AParams);
}

bool TUlvexPluginManager::SendMessage(TUlvexPlugin* APlugin, int32_t AMsgID, TPluginArgs AParams) {
  return SendMessage(false, APlugin, AMsgID, AParams);
}

bool TUlvexPluginManager::SendMessage(bool AAlertOnError, TUlvexPlugin* APlugin, int32_t AMsgID, TPluginArgs AParams) {
  if (APlugin == nullptr) {
    UlvexLogger()->LogError("Parameter [APlugin] is not assigned");
    return false;
  }
  return APlugin->SendMessage(AAlertOnError, AMsgID, AParams);
}

// True only if no plug-in answered false, and also for an empty list. A plug-in without
// "DoMessage" answers false and so makes the whole result false. An exception is logged and the
// remaining plug-ins still get the message.
bool TUlvexPluginManager::SendMessageToAll(int32_t AMsgID, TPluginArgs AParams) {
  bool result = true;
  // By index: a plug-in's handler may unload plug-ins.
  for (std::size_t i = 0; i < FPlugins.size(); ++i) {
    try {
      if (!FPlugins[i]->SendMessage(false, AMsgID, AParams))
        result = false;
    } catch (const std::exception& e) {
      UlvexLogger()->LogException(e, "SendMessageToAll");
    }
  }
  return result;
}

bool TUlvexPluginManager::SendCommand(int APluginIndex, const std::string& ACommandName, TPluginArgs AParams) {
  auto trace = UlvexLogger()->TrackMethod(this, "SendCommand with index");
  TUlvexPlugin* plugin = GetPlugin(APluginIndex);
  return plugin != nullptr && plugin->ExecuteCommand(ACommandName, AParams);
}

bool TUlvexPluginManager::SendCommand(TUlvexPlugin* APlugin, const std::string& ACommandName, TPluginArgs AParams) {
  auto log = UlvexLogger();
  auto trace = log->TrackMethod(this, "Send command");
  log->LogValue("ACommandName", ACommandName);
  if (APlugin == nullptr) {
    log->LogError("Parameter [APlugin] is not assigned");
    return false;
  }
  // Trimming serves this test only: the lookup uses the name as given, blanks included.
  if (Trim(ACommandName).empty()) {
    log->LogError("Parameter [ACommandName] is empty");
    return false;
  }
  return APlugin->ExecuteCommand(ACommandName, AParams);
}

TUlvexPlugin* TUlvexPluginManager::GetPlugin(int AIndex) const noexcept {
  if (AIndex < 0 || AIndex >= GetPluginCount())
    return nullptr;
  return FPlugins[static_cast<std::size_t>(AIndex)].get();
}

// The plug-in is taken out of the list before "Finalize" runs, so calls it makes back into the
// manager no longer find it there, and no iterator is in use if they change the list. An unknown
// pointer is only compared, not dereferenced, and is ignored.
void TUlvexPluginManager::Delete(TUlvexPlugin* APlugin) {
  auto found =
      std::find_if(FPlugins.begin(), FPlugins.end(), [APlugin](const auto& AItem) { return AItem.get() == APlugin; });
  if (found == FPlugins.end())
    return;
  std::unique_ptr<TUlvexPlugin> plugin = std::move(*found);
  FPlugins.erase(found);
  auto log = UlvexLogger();
  log->LogObject("Unloading Plugin", plugin.get());
  try {
    // Unloading here and not in the destructor lets the object still be whole while "Finalize"
    // runs; the destructor then finds nothing loaded.
    plugin->UnloadPlugin();
  } catch (const std::exception& e) {
    log->LogException(e, "while unloading plugin");
  }
}

bool TUlvexPluginManager::UnloadPlugin(TUlvexPlugin* APlugin) {
  Delete(APlugin);
  // True even if the plug-in was not in the list or its "Finalize" failed, since Delete reports
  // neither.
  return true;
}

void TUlvexPluginManager::Clear() {
  auto trace = UlvexLogger()->TrackMethod(this, "Clear");
  // The list is looked at afresh each round, because a "Finalize" may remove further plug-ins.
  // Delete takes its entry out even when unloading raises, so the loop moves on.
  while (!FPlugins.empty())
    Delete(FPlugins.back().get());
}

bool TUlvexPluginManager::UnloadAllPlugins() {
  // Last loaded first; one that refuses stays listed, so that the caller can try again.
  bool all = true;
  // With three plug-ins i runs 2, 1, 0; erasing at i shifts only entries already visited.
  for (std::size_t i = FPlugins.size(); i-- > 0;) {
    TUlvexPlugin* plugin = FPlugins[i].get();
    UlvexLogger()->LogObject("Unloading Plugin", plugin);
    if (plugin->TryUnloadPlugin())
      FPlugins.erase(FPlugins.begin() + static_cast<std::ptrdiff_t>(i));
    else
      all = false;
  }
  return all;
}

bool TUlvexPluginManager::DoMessage(int32_t AMsgID, TPluginArgs AParams) {
  // Without a loop, or on its own thread, the handler runs at once and its answer goes back to the
  // sender; without a handler the answer is false.
  if (FLoop == nullptr || FLoop->IsLoopThread())
    return FOnMessage ? FOnMessage(AMsgID, AParams) : false;
  // The sender's arguments are borrowed for this call only; a plug-in thread never waits for
  // the loop, which may be calling into that very plug-in.
  auto args = std::make_shared<const TPluginArgList>(TPluginArgList::CopyOf(AParams));
  // The task holds the gate and the copied arguments instead of this manager, which may be
  // destroyed before the loop gets to it. The gate stays locked while the handler runs, so the
  // manager cannot finish its destruction in the middle of it.
  FLoop->Post([gate = FGate, AMsgID, args] {
    std::lock_guard lock(gate->Lock);
    if (gate->Manager == nullptr || !gate->Manager->FOnMessage)
      return;
    try {
      gate->Manager->FOnMessage(AMsgID, *args);
    } catch (const std::exception& e) {
      UlvexLogger()->LogException(e, "DoMessage");
    }
  });
  return false;
}

void TUlvexPluginManager::SetKeepLibrariesMapped(bool AValue) {
  FKeepLibrariesMapped = AValue;
  // Switching off also forgets which files were marked as replaced.
  if (!AValue)
    FKeptLibraries.clear();
}

void TUlvexPluginManager::ReleaseLibrary(const std::string& AFileName) {
  FKeptLibraries.erase(AFileName);
}

// Uses the kept library if it is the same file and still unchanged. If the file has changed, the
// kept library is released and the entry is marked as replaced, then the file is loaded afresh.
// Without an entry it is simply loaded.
bool TUlvexPluginManager::MapLibrary(const std::string& AFileName, const std::filesystem::path& AFile,
                                     TDynamicLibrary& ALibrary) {
  const auto kept = FKeptLibraries.find(AFileName);
  if (kept == FKeptLibraries.end())
    return ALibrary.Load(AFile);
  TKeptLibrary& entry = kept->second;
  if (entry.Library.Loaded()) {
    if (entry.Library.FileName() == AFile && entry.Library.StillTheFile())
      return ALibrary.Share(entry.Library);
    entry.Library.Unload();
    entry.Replaced = true;
  }
  // The mark is tested again at each load and falls once Mapped answers false for the file; until
  // then KeepLibrary does not keep a library under this name.
  if (entry.Replaced)
    entry.Replaced = TDynamicLibrary::Mapped(AFile);
  return ALibrary.Load(AFile);
}

void TUlvexPluginManager::KeepLibrary(const std::string& AFileName, const TDynamicLibrary& ALibrary) {
  if (!FKeepLibrariesMapped)
    return;
  // Creates the entry at the first load. A library already kept stays as it is, and one whose
  // entry is marked as replaced is not kept.
  TKeptLibrary& entry = FKeptLibraries[AFileName];
  if (!entry.Library.Loaded() && !entry.Replaced)
    entry.Library.Share(ALibrary);
}

// A plug-in already registered under this name, ignoring case, is shared and its counter raised,
// even if another manager owns it. Otherwise this manager loads it without arguments and the count
// starts at 1. The lock is held throughout, "Initialize" included, so two threads cannot both load
// the same service.
bool TUlvexPluginManager::RequestService(const std::string& AFileName, TUlvexPlugin*& APlugin) {
  TServiceRegistry& services = Services();
  std::lock_guard lock(services.Lock);
  for (TUlvexPlugin* plugin : services.Plugins) {
    if (SameText(plugin->GetFileName(), AFileName)) {
      plugin->SetUsageCounter(plugin->GetUsageCounter() + 1);
      APlugin = plugin;
      return true;
    }
  }
  TUlvexPlugin* plugin = nullptr;
  if (!LoadPlugin(AFileName, plugin)) {
    APlugin = nullptr;
    return false;
  }
  plugin->SetUsageCounter(1);
  services.Plugins.push_back(plugin);
  APlugin = plugin;
  return true;
}

// Undoes one RequestService: after two requests the first drop leaves the count at 1 and the
// plug-in loaded, the second brings it to 0 and deletes it. A pointer not in the registry is only
// compared and gives false.
bool TUlvexPluginManager::DropService(TUlvexPlugin* APlugin) {
  TServiceRegistry& services = Services();
  std::lock_guard lock(services.Lock);
  auto found = std::find(services.Plugins.begin(), services.Plugins.end(), APlugin);
  if (found == services.Plugins.end())
    return false;
  APlugin->SetUsageCounter(APlugin->GetUsageCounter() - 1);
  if (APlugin->GetUsageCounter() <= 0) {
    // Erased before Delete, whose call of the destructor searches the registry too and would make
    // this iterator invalid.
    services.Plugins.erase(found);
    // The owner must delete it, and that may be another manager than the one asked to drop it.
    if (APlugin->GetPluginManager() != nullptr)
      APlugin->GetPluginManager()->Delete(APlugin);
  }
  return true;
}

} // namespace quil
