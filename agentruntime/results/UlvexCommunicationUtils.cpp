/*
 * Builds the colon-separated cipher string that OpenSSL takes, and hardens a context that already
 * exists. For each allowed protocol version, names from the fixed tables are gathered once each in
 * order; then the exclusions and the sort command follow, and the whole is joined. The context
 * function works on its own and does not set the cipher list, so a caller has to apply the string
 * itself.
 */
#include "agentruntime/results/UlvexCommunicationUtils.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/SysUtils.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace quil {

namespace {

constexpr std::array<std::string_view, 4> TLSv1Ciphers{"DH-DSS-AES128-SHA", "DH-DSS-AES256-SHA", "ECDHE-RSA-AES256-SHA",
                                                       "ECDHE-RSA-AES128-SHA"};

constexpr std::array<std::string_view, 24> TLSv1_2Ciphers{
    "ECDHE-ECDSA-AES128-SHA256",     "ECDHE-ECDSA-AES256-SHA384",   "ECDHE-ECDSA-AES128-GCM-SHA256",
    "ECDHE-ECDSA-AES256-GCM-SHA384", "ECDHE-RSA-AES128-SHA256",     "ECDHE-RSA-AES256-SHA384",
    "ECDHE-RSA-AES128-GCM-SHA256",   "ECDHE-RSA-AES256-GCM-SHA384", "DHE-DSS-AES128-SHA256",
    "DHE-DSS-AES256-SHA256",         "DHE-DSS-AES128-GCM-SHA256",   "DHE-DSS-AES256-GCM-SHA384",
    "DHE-RSA-AES128-SHA256",         "DHE-RSA-AES256-SHA256",       "DHE-RSA-AES128-GCM-SHA256",
    "DHE-RSA-AES256-GCM-SHA384",     "DH-DSS-AES128-SHA256",        "DH-DSS-AES256-SHA256",
    "DH-DSS-AES128-GCM-SHA256",      "DH-DSS-AES256-GCM-SHA384",    "DH-RSA-AES128-SHA256",
    "DH-RSA-AES256-SHA256",          "DH-RSA-AES128-GCM-SHA256",    "DH-RSA-AES256-GCM-SHA384"};

// These must come last: OpenSSL works through the string from left to right, a ! entry bars its
// ciphers for good, and @STRENGTH sorts only what has been selected by then.
constexpr std::array<std::string_view, 5> ClosingEntries{"!RC4", "!eNULL", "!aNULL", "!CAMELLIA", "@STRENGTH"};

void AddOnce(std::vector<std::string_view>& ANames, std::string_view AName) {
  if (std::find(ANames.begin(), ANames.end(), AName) == ANames.end())
    ANames.push_back(AName);
}

template <std::size_t N>
void AddAllOnce(std::vector<std::string_view>& ANames, const std::array<std::string_view, N>& AList) {
  for (auto n : AList)
    AddOnce(ANames, n);
}

} // namespace

std::string GetDefaultCipherList() {
  return GetSecureCipherList({TIdSSLVersion::sslvTLSv1_2});
}

std::string GetSecureCipherList(TIdSSLVersions AVersions) {
  std::vector<std::string_view> names;
  // SSLv2 and SSLv23 have the lowest values, so in the ascending walk they throw before any name
  // is gathered.
  AVersions.ForEach([&](TIdSSLVersion AVersion) {
    switch (AVersion) {
    case TIdSSLVersion::sslvSSLv2:
    case TIdSSLVersion::sslvSSLv23:
      throw ENotSupportedException::CreateFmt("Unsupported SSL/TLS Version: [{}]",
                                              QuilEnumInfo(AVersion).NameOf(static_cast<int>(AVersion)));
    case TIdSSLVersion::sslvSSLv3:
      AddOnce(names, "SSLv3");
      break;
    case TIdSSLVersion::sslvTLSv1:
      AddAllOnce(names, TLSv1Ciphers);
      break;
    // TLS 1.1 and 1.2 share one table; asking for both still gives its 24 names once, 29 entries
    // with the closing ones.
    case TIdSSLVersion::sslvTLSv1_1:
    case TIdSSLVersion::sslvTLSv1_2:
      AddAllOnce(names, TLSv1_2Ciphers);
      break;
    }
  });
  AddAllOnce(names, ClosingEntries);
  std::string result;
  for (auto n : names) {
    if (!result.empty())
      result += ':';
    result += n;
  }
  return result;
}

void PatchSSLContext(SSL_CTX* AContext) {
  if (!AContext) {
    UlvexLogger()->LogError("Parameter [AContext] is not assigned");
    return;
  }
  SSL_CTX_set_options(AContext, SSL_OP_SINGLE_DH_USE | SSL_OP_CIPHER_SERVER_PREFERENCE);
  // Setting options only adds bits to those the context has, so taking one away needs this
  // separate call.
  SSL_CTX_clear_options(AContext, SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION);
  // OpenSSL 3 selects curves automatically; the call stays for older libraries
  static_cast<void>(SSL_CTX_set_ecdh_auto(AContext, 1));
}

} // namespace quil
