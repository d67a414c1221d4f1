/*
 * Supplies the texts for the SSL version, TLS mode and channel encryption enums. Each function
 * replaces the whole content of AResult and appends nothing, so one string can serve several
 * calls. No switch has a default, so a new enumerator needs a case of its own.
 */
#include "datamodel/repos/DistribFileRepoTypes.h"

namespace quil {

void SSLVersionToStr(TSSLVersion AValue, std::string& AResult) {
  switch (AValue) {
  case TSSLVersion::sslV2:
    AResult = "SSL v2";
    break;
  case TSSLVersion::sslV3:
    AResult = "SSL v3";
    break;
  case TSSLVersion::sslTLS1:
    AResult = "TLS 1";
    break;
  case TSSLVersion::sslTLS11:
    AResult = "TLS 1.1";
    break;
  case TSSLVersion::sslTLS12:
    AResult = "TLS 1.2";
    break;
  }
}

void TLSModeToStr(TTlsMode AValue, std::string& AResult) {
  switch (AValue) {
  case TTlsMode::tmImplicit:
    AResult = "_implicit";
    break;
  case TTlsMode::tmExplicit:
    AResult = "_explicit_";
    break;
  }
}

void ChannelEncryptionToStr(TChannelEncryption AValue, std::string& AResult) {
  switch (AValue) {
  case TChannelEncryption::ceCommandOnly:
    AResult = "_ONLY_COMMANDCHANNEL_";
    break;
  case TChannelEncryption::ceCommandAndData:
    AResult = "_COMMAND AND DATACHANNEL_";
    break;
  }
}

} // namespace quil
