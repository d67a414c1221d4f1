// The exports of the job inbox's receiver plug-in.
#include "agentruntime/interfaces/GlobalTypes.h"
#include "agentruntime/plugins/UlvexPluginMessages.h"
#include "agentruntime/plugins/UlvexPlugins.h"
#include "core/logging/UlvexLogger.h"
#include "receivers/jobinbox/JobInbox.h"

using namespace quil;

extern "C" {

ULVEX_PLUGIN_EXPORT uint32_t UlvexPluginAbiVersion(void) {
  return ULVEX_PLUGIN_ABI_VERSION;
}

ULVEX_PLUGIN_EXPORT bool Initialize(const UlvexPluginArg*, int32_t, bool*, UlvexPluginHost*) {
  return true;
}

// No exception may cross the plug-in border: a failed pull request is logged here and answers
// false, which the listener does not look at.
ULVEX_PLUGIN_EXPORT bool DoMessage(int32_t AMsgID, const UlvexPluginArg* AParams, int32_t AHigh, UlvexPluginHost*) {
  const TPluginArgs args = ArgsOf(AParams, AHigh);
  try {
    switch (AMsgID) {
    case PluginMessage::ReceivePayload: {
      if (args.empty() || !args[0].Value.Pointer)
        throw Exception("No payload");
      auto* stream = *static_cast<TMemoryStream**>(args[0].Value.Pointer);
      if (!stream)
        throw Exception("No payload");
      ReceiveJobs(*stream);
      return true;
    }
    case PluginMessage::ReceiverInfo: {
      if (args.empty() || !args[0].Value.Pointer)
        return false;
      auto* info = static_cast<TPluginInfo*>(args[0].Value.Pointer);
      info->SetDescription(std::string(kJobInboxDescription));
      info->SetID(std::string(kJobInboxFunctionId));
      info->SetFilename("JobInbox");
      return true;
    }
    default:
      return false;
    }
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "JobInbox stopped working");
    return false;
  }
}

ULVEX_PLUGIN_EXPORT bool Finalize(UlvexPluginHost*) {
  return true;
}

} // extern "C"
