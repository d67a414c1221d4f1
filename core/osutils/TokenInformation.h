#pragma once
// What an access token says about its user, session and privileges, and switching privileges.

#include "platform/windows/Tokens.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quil {

struct TPrivilege {
  std::uint64_t Luid = 0;
  std::uint32_t Attributes = 0;

  bool GetEnabled() const { return (Attributes & platform::SE_PRIVILEGE_ENABLED) != 0; }
  // The programmatic name ("SeShutdownPrivilege"); empty when the lookup fails.
  std::string GetName() const;
  // The readable name; empty when the lookup fails.
  std::string GetDisplayName() const;
};
using TPrivileges = std::vector<TPrivilege>;

// The token user: its SID and attributes.
struct TSidAndAttributes {
  std::string Sid;
  std::uint32_t Attributes = 0;
};

class TTokenInformation {
public:
  // Always raises ENotSupportedException: a token must be named.
  TTokenInformation();
  TTokenInformation(platform::TTokenHandle ATokenHandle, bool AOwnsHandle);
  virtual ~TTokenInformation();
  TTokenInformation(const TTokenInformation&) = delete;
  TTokenInformation& operator=(const TTokenInformation&) = delete;

  bool GetIsValid();
  bool GetCanEditPrivileges() const { return FCanEditPrivileges; }
  // Read on first use; raises Exception when the token cannot tell its user.
  const TSidAndAttributes& GetUser();
  std::string GetUserName();
  std::string GetUserDomain();
  // Domain "\" name, or the name alone without a domain.
  std::string GetUserFullname();
  // 4294967295 when the query fails.
  std::uint32_t GetSessionID() const;
  TPrivileges GetPrivileges() const;
  platform::TTokenHandle GetToken() const { return FToken; }

  bool OwnsPrivilege(const std::string& AName) const;
  std::string SIDAsString();
  bool GetPrivilege(const std::string& AName) const;
  // Raises when the token's privileges are read only or the name is unknown.
  void SetPrivilege(const std::string& AName, bool Value);

private:
  bool LookupAccount(std::string& AName, std::string& ADomain);
  bool Adjust(std::uint64_t ALuid, bool AEnable);

  bool FCanEditPrivileges = false;
  std::optional<TSidAndAttributes> FTokenUser;
  platform::TTokenHandle FToken = platform::InvalidTokenHandle;
  bool FOwnsHandle = false;
};

class TProcessTokenInformation : public TTokenInformation {
public:
  // The calling process.
  TProcessTokenInformation();
  // Another process, by its ID; query access only unless it is the calling process.
  explicit TProcessTokenInformation(pid_t AProcess);
};

class TThreadTokenInformation : public TTokenInformation {
public:
  // The calling thread.
  TThreadTokenInformation();
  explicit TThreadTokenInformation(pid_t AThread);
};

} // namespace quil
