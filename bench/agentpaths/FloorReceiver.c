/* The least a receiver plug-in can be: the exports the host asks for and nothing else. */
#include "agentruntime/plugins/UlvexPluginAbi.h"

ULVEX_PLUGIN_EXPORT uint32_t UlvexPluginAbiVersion(void) {
  return ULVEX_PLUGIN_ABI_VERSION;
}

ULVEX_PLUGIN_EXPORT bool Initialize(const UlvexPluginArg* AParams, int32_t AHigh, bool* ASuccess,
                                    UlvexPluginHost* APlugin) {
  (void)AParams;
  (void)AHigh;
  (void)ASuccess;
  (void)APlugin;
  return true;
}

ULVEX_PLUGIN_EXPORT bool DoMessage(int32_t AMsgID, const UlvexPluginArg* AParams, int32_t AHigh,
                                   UlvexPluginHost* APlugin) {
  (void)AMsgID;
  (void)AParams;
  (void)AHigh;
  (void)APlugin;
  return false;
}

ULVEX_PLUGIN_EXPORT bool Finalize(UlvexPluginHost* APlugin) {
  (void)APlugin;
  return true;
}
