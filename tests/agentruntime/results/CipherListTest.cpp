/*
 * Checks the cipher lists built for sets of SSL/TLS versions, first as text and then through
 * OpenSSL. The expected strings are put together from the list the transport tests use, cut into
 * its names and its closing rules, so both sets of tests rest on one value. The later tests load
 * the default list into a context pinned to TLS 1.2 and look at the ciphers it yields, and check
 * which options PatchSSLContext changes.
 */
#include "agentruntime/results/UlvexCommunicationUtils.h"

#include "platform/rtl/SysUtils.h"
#include "tests/platform/net/Peers.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

namespace quil {
namespace {

using enum TIdSSLVersion;

// In OpenSSL's syntax "!" bars a cipher for good and @STRENGTH sorts what has been selected so far
// by key length, so this part has to follow the names.
const std::string Closing = "!RC4:!eNULL:!aNULL:!CAMELLIA:@STRENGTH";
// The list the transport's tests hand to a real TLS 1.2 server.
const std::string Default = test::kAgentCipherList;
// The extra 1 removes the colon before the closing part: "A:B:" plus Closing becomes "A:B".
// Default and Closing must stay above this line, as constants in a file are initialised in order.
const std::string TLS12 = Default.substr(0, Default.size() - Closing.size() - 1);
const std::string TLS1 = "DH-DSS-AES128-SHA:DH-DSS-AES256-SHA:ECDHE-RSA-AES256-SHA:ECDHE-RSA-AES128-SHA";

TEST(CipherListTest, ListsByVersion) {
  // Names come out with the older version first, however the set is written: {sslvTLSv1_2,
  // sslvTLSv1} still expects the TLS1 names in front. An empty set gives the closing rules alone.
  const struct {
    TIdSSLVersions Versions;
    std::string Expected;
  } cases[] = {
      {{sslvTLSv1_2}, TLS12 + ":" + Closing},
      // the two versions share their names: each appears once
      {{sslvTLSv1_1, sslvTLSv1_2}, TLS12 + ":" + Closing},
      {{}, Closing},
      {{sslvSSLv3, sslvTLSv1}, "SSLv3:" + TLS1 + ":" + Closing},
      {{sslvTLSv1_2, sslvTLSv1}, TLS1 + ":" + TLS12 + ":" + Closing},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetSecureCipherList(c.Versions), c.Expected);
  EXPECT_EQ(GetDefaultCipherList(), Default);
  // 23 colons separate 24 names.
  EXPECT_EQ(std::count(TLS12.begin(), TLS12.end(), ':'), 23);
}

TEST(CipherListTest, SSLv2AndSSLv23AreRefusedWhateverElseIsAllowed) {
  const struct {
    TIdSSLVersions Versions;
    const char* Message;
  } cases[] = {
      {{sslvSSLv2}, "Unsupported SSL/TLS Version: [sslvSSLv2]"},
      {{sslvSSLv23, sslvTLSv1_2}, "Unsupported SSL/TLS Version: [sslvSSLv23]"},
      {{sslvSSLv2, sslvSSLv23}, "Unsupported SSL/TLS Version: [sslvSSLv2]"},
  };
  for (const auto& c : cases) {
    try {
      GetSecureCipherList(c.Versions);
      // Records the failure without leaving the test, so the remaining cases still run. With both
      // refused versions in the set, the message names only sslvSSLv2.
      ADD_FAILURE() << c.Message;
    } catch (const ENotSupportedException& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
}

using TContext = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

// TLS_method negotiates a range of versions; the equal minimum and maximum narrow it to TLS 1.2.
// The returned pointer frees the context.
TContext NewTls12Context() {
  TContext ctx(SSL_CTX_new(TLS_method()), &SSL_CTX_free);
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION);
  return ctx;
}

// What OpenSSL makes of the default list: usable, nothing weak, strongest first.
TEST(CipherListTest, OpenSSLAcceptsTheDefaultListAndOffersNothingWeak) {
  auto ctx = NewTls12Context();
  ASSERT_EQ(SSL_CTX_set_cipher_list(ctx.get(), GetDefaultCipherList().c_str()), 1);
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx.get()), &SSL_free);
  // The get1 form returns a new stack that the caller must free, while the ciphers in it belong to
  // OpenSSL.
  STACK_OF(SSL_CIPHER)* ciphers = SSL_get1_supported_ciphers(ssl.get());
  ASSERT_NE(ciphers, nullptr);
  std::set<std::string> tls12;
  for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i) {
    const SSL_CIPHER* c = sk_SSL_CIPHER_value(ciphers, i);
    const std::string name = SSL_CIPHER_get_name(c);
    // The high byte of the two-byte id tells them apart: 0x1301 gives 0x13 and is left out, 0xC030
    // gives 0xC0 and is kept.
    if (SSL_CIPHER_get_protocol_id(c) >> 8 != 0x13)
      tls12.insert(name); // TLS 1.3 suites are set apart
    EXPECT_EQ(name.find("RC4"), std::string::npos) << name;
    EXPECT_EQ(name.find("NULL"), std::string::npos) << name;
    EXPECT_EQ(name.find("CAMELLIA"), std::string::npos) << name;
    EXPECT_GE(SSL_CIPHER_get_bits(c, nullptr), 128) << name;
  }
  sk_SSL_CIPHER_free(ciphers);
  EXPECT_TRUE(tls12.contains("ECDHE-RSA-AES256-GCM-SHA384"));
  EXPECT_TRUE(tls12.contains("ECDHE-RSA-AES128-GCM-SHA256"));
  EXPECT_TRUE(tls12.contains("DHE-RSA-AES256-GCM-SHA384"));
}

TEST(CipherListTest, PatchSSLContextSetsAndClearsOptions) {
  auto ctx = NewTls12Context();
  // Set beforehand so that the check below proves the option was cleared and not merely absent.
  SSL_CTX_set_options(ctx.get(), SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION);
  PatchSSLContext(ctx.get());
  const auto options = SSL_CTX_get_options(ctx.get());
  EXPECT_TRUE(options & SSL_OP_CIPHER_SERVER_PREFERENCE);
  // Compared with the flag itself because newer OpenSSL versions define it as 0, where a plain
  // truth test would fail.
  EXPECT_EQ(options & SSL_OP_SINGLE_DH_USE, SSL_OP_SINGLE_DH_USE);
  EXPECT_FALSE(options & SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION);
  PatchSSLContext(nullptr); // logged, nothing else
}

} // namespace
} // namespace quil
