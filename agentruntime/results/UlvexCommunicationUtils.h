#pragma once
// OpenSSL cipher lists for the agent's TLS connections, chosen by the allowed protocol
// versions, and the hardening of an OpenSSL context.

#include <cstdint>
#include <string>

#include "platform/typeinfo/EnumSet.h"
#include "platform/typeinfo/TypeInfo.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace quil {

QUIL_ENUM(TIdSSLVersion, std::uint8_t, sslvSSLv2, sslvSSLv23, sslvSSLv3, sslvTLSv1, sslvTLSv1_1, sslvTLSv1_2);
using TIdSSLVersions = EnumSet<TIdSSLVersion>;

// The list for TLS 1.2, the only version the transport speaks.
std::string GetDefaultCipherList();

// The names allowed for each version, without RC4, null and Camellia ciphers, strongest
// first. SSLv2 and SSLv23 raise ENotSupportedException, checked in ascending order.
std::string GetSecureCipherList(TIdSSLVersions AVersions);

// Single DH use, the server's cipher preference, no unsafe legacy renegotiation, automatic
// elliptic-curve selection. A null context is logged and left alone.
void PatchSSLContext(SSL_CTX* AContext);

} // namespace quil
