/*
 * Exports, with an unmangled name, the factory that stores a new TFtpRepo in *APlugin.
 */
#include "repositories/ftpbridge/FtpRepo.h"

extern "C" __attribute__((visibility("default"))) void CreatePlugin(quil::IDistribFileRepoClientPlugin** APlugin) {
  *APlugin = new quil::TFtpRepo();
}
