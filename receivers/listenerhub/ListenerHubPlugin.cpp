// The exports of the agent-port listener's manager plug-in.
#include "agentruntime/plugins/UlvexPluginAbi.h"
#include "agentruntime/plugins/UlvexPluginMessages.h"
#include "core/logging/UlvexLogger.h"
#include "platform/PlatformPaths.h"
#include "receivers/listenerhub/ListenerHub.h"

#include <memory>

using namespace quil;

namespace {

// Made by Initialize and destroyed by Finalize; in between, DoMessage works on it, and while it is
// null DoMessage answers false.
std::unique_ptr<TListenerHub> GListenerHub;

// The host hands a manager's unknown messages on to every manager, this one included: a
// message that comes back while this thread forwards it must not go round again.
thread_local int GForwarding = 0;

// The cast is unchecked, so the slot must really hold a T*. A list that is too short gives null:
// index 6 needs at least seven arguments.
template <class T>
T* InterfaceArg(TPluginArgs AArgs, std::size_t AIndex) {
  return AArgs.size() > AIndex ? static_cast<T*>(AArgs[AIndex].Value.Pointer) : nullptr;
}

} // namespace

extern "C" {

ULVEX_PLUGIN_EXPORT uint32_t UlvexPluginAbiVersion(void) {
  return ULVEX_PLUGIN_ABI_VERSION;
}

ULVEX_PLUGIN_EXPORT bool Initialize(const UlvexPluginArg*, int32_t, bool*, UlvexPluginHost* APlugin) {
  try {
    const std::filesystem::path appPath = platform::ProgramDir();
    GListenerHub = std::make_unique<TListenerHub>(appPath);
    GListenerHub->SetPlugin(APlugin);
    GListenerHub->LoadPlugins(appPath / "Plugins" / "Receivers");
    return true;
  } catch (const std::exception& e) {
    ListenerHubLog()->LogException(e, "Initialize");
    return false;
  }
}

ULVEX_PLUGIN_EXPORT bool DoMessage(int32_t AMsgID, const UlvexPluginArg* AParams, int32_t AHigh,
                                   UlvexPluginHost* APlugin) {
  try {
    const TPluginArgs args = ArgsOf(AParams, AHigh);
    // Tested before anything else, so reserved IDs are refused whether or not a hub exists and
    // never reach the forwarding below.
    if (AMsgID >= PluginMessage::ListenerReservedFirst && AMsgID <= PluginMessage::ListenerReservedLast)
      return false;
    if (!GListenerHub)
      return false;
    switch (AMsgID) {
    case PluginMessage::Start: {
      auto& functions = GListenerHub->GetReceiverFunctions();
      // Both pointers go in before Start opens the port: while the server list provider is null,
      // IsServerAllowed refuses every ID.
      functions.SetRequestSender(InterfaceArg<IServerRequestSender>(args, 2));
      functions.SetServerListProvider(InterfaceArg<IServerListProvider>(args, 6));
      GListenerHub->SetPlugin(APlugin);
      GListenerHub->Start();
      return true;
    }
    case PluginMessage::Stop:
      // Cleared before the hub stops, so a command that is still running finds no sender and its
      // status reports return without a call.
      GListenerHub->GetReceiverFunctions().SetRequestSender(nullptr);
      GListenerHub->Stop();
      return true;
    default:
      // A message that came back, or one without a host to send it to, still counts as handled.
      if (GForwarding > 0 || !APlugin)
        return true;
      ++GForwarding;
      // The destructor lowers the count even when the host call throws; otherwise this thread
      // would never forward a message again.
      struct TDone {
        ~TDone() { --GForwarding; }
      } done;
      APlugin->Api->SendMessageToHost(APlugin, AMsgID, AParams, AHigh);
      return true;
    }
  } catch (const std::exception& e) {
    ListenerHubLog()->LogException(e, "DoMessage");
    return false;
  }
}

ULVEX_PLUGIN_EXPORT bool Finalize(UlvexPluginHost*) {
  try {
    // Runs the hub's destructor while the module is still loaded.
    GListenerHub.reset();
    return true;
  } catch (const std::exception& e) {
    ListenerHubLog()->LogException(e, "Finalize");
    return false;
  }
}

} // extern "C"
