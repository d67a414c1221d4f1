/*
 * Answers questions about an access token and switches its privileges through the platform's token
 * calls. The process and thread classes open a token, with adjust access if they can get it, and
 * hand it to the base as owned, so the base closes it. The base constructor finds out once whether
 * privileges can be edited, and SetPrivilege relies on that answer. The user is cached after the
 * first successful read, while privileges, session and account names are queried anew at each
 * call.
 */
#include "core/osutils/TokenInformation.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/Security.h"

namespace quil {

namespace {

// Adjust and query access first, query access alone when that is refused.
platform::TTokenHandle OpenWithFallback(platform::TTokenHandle (*AOpen)(pid_t, bool), pid_t AId) {
  platform::TTokenHandle token = AOpen(AId, true);
  return token != platform::InvalidTokenHandle ? token : AOpen(AId, false);
}

} // namespace

std::string TPrivilege::GetName() const {
  return platform::LookupPrivilegeName(Luid);
}

std::string TPrivilege::GetDisplayName() const {
  std::string name = GetName();
  return name.empty() ? std::string() : platform::LookupPrivilegeDisplayName(name);
}

TTokenInformation::TTokenInformation() {
  throw ENotSupportedException("Parameterless constructor of TToken is not supported");
}

TTokenInformation::TTokenInformation(platform::TTokenHandle ATokenHandle, bool AOwnsHandle)
    : FToken(ATokenHandle), FOwnsHandle(AOwnsHandle) {
  // Probe editing by re-applying the first privilege's current state.
  TPrivileges privileges = GetPrivileges();
  // Setting a privilege to the state it already has changes nothing, yet the result shows whether
  // editing works. A token with no privileges, or whose list cannot be read, counts as read only.
  FCanEditPrivileges = !privileges.empty() && Adjust(privileges.front().Luid, privileges.front().GetEnabled());
}

TTokenInformation::~TTokenInformation() {
  if (FOwnsHandle && FToken != platform::InvalidTokenHandle)
    platform::CloseToken(FToken);
}

bool TTokenInformation::Adjust(std::uint64_t ALuid, bool AEnable) {
  return platform::AdjustTokenPrivilege(FToken, ALuid, AEnable);
}

const TSidAndAttributes& TTokenInformation::GetUser() {
  if (!FTokenUser) {
    // A failure raises without filling the cache, so a later call tries again. The returned
    // reference lives as long as this object.
    auto uid = platform::GetTokenUser(FToken);
    if (!uid)
      throw Exception("GetTokenInformation did not return a valid length");
    std::string sid = platform::UserSid(*uid);
    if (sid.empty())
      throw Exception("GetTokenInformation did not return a valid buffer");
    FTokenUser = TSidAndAttributes{sid, 0};
  }
  return *FTokenUser;
}

bool TTokenInformation::GetIsValid() {
  // The constructors do not report a failed open, so callers find out here. A handle alone is not
  // enough: the token's user must be readable too.
  if (FToken == platform::InvalidTokenHandle)
    return false;
  try {
    return !GetUser().Sid.empty();
  } catch (const Exception&) {
    return false;
  }
}

// Serves the three name getters. The outputs are written only on success; an unreadable user gives
// false instead of an exception.
bool TTokenInformation::LookupAccount(std::string& AName, std::string& ADomain) {
  try {
    auto account = platform::LookupAccountSid(GetUser().Sid);
    if (!account)
      return false;
    AName = account->Name;
    ADomain = account->Domain;
    return true;
  } catch (const Exception&) {
    return false;
  }
}

std::string TTokenInformation::GetUserName() {
  std::string name, domain;
  return LookupAccount(name, domain) ? name : std::string();
}

std::string TTokenInformation::GetUserDomain() {
  std::string name, domain;
  return LookupAccount(name, domain) ? domain : std::string();
}

std::string TTokenInformation::GetUserFullname() {
  std::string name, domain;
  if (!LookupAccount(name, domain))
    return {};
  return domain.empty() ? name : domain + "\\" + name;
}

std::uint32_t TTokenInformation::GetSessionID() const {
  return platform::GetTokenSessionId(FToken).value_or(0xFFFFFFFFu);
}

TPrivileges TTokenInformation::GetPrivileges() const {
  TPrivileges result;
  // A failed query also ends in an empty list, so callers cannot tell it from a token without
  // privileges.
  auto privileges = platform::GetTokenPrivileges(FToken);
  if (!privileges)
    return result;
  for (const auto& p : *privileges)
    result.push_back(TPrivilege{p.Luid, p.Attributes});
  return result;
}

// Tells whether the token holds the privilege at all, enabled or not, by comparing names without
// regard to case. GetPrivilege asks whether it is in effect.
bool TTokenInformation::OwnsPrivilege(const std::string& AName) const {
  for (const auto& p : GetPrivileges())
    if (SameText(p.GetName(), AName))
      return true;
  return false;
}

std::string TTokenInformation::SIDAsString() {
  try {
    return GetUser().Sid;
  } catch (const Exception&) {
    return {};
  }
}

bool TTokenInformation::GetPrivilege(const std::string& AName) const {
  auto luid = platform::LookupPrivilegeValue(AName);
  if (!luid)
    return false;
  return platform::PrivilegeCheck(FToken, *luid).value_or(false);
}

void TTokenInformation::SetPrivilege(const std::string& AName, bool Value) {
  if (!FCanEditPrivileges)
    throw Exception("Privileges are read only");
  auto luid = platform::LookupPrivilegeValue(AName);
  if (!luid)
    throw Exception("Unknown privilege '" + AName + "'");
  // A caller that must know whether the change took effect has to ask GetPrivilege afterwards.
  Adjust(*luid, Value); // as the original, the adjustment's result is not reported
}

// ID 0 stands for the calling process here, and for the calling thread in the thread class below.
TProcessTokenInformation::TProcessTokenInformation()
    : TTokenInformation(OpenWithFallback(&platform::OpenProcessToken, 0), true) {}

TProcessTokenInformation::TProcessTokenInformation(pid_t AProcess)
    : TTokenInformation(OpenWithFallback(&platform::OpenProcessToken, AProcess), true) {}

TThreadTokenInformation::TThreadTokenInformation()
    : TTokenInformation(OpenWithFallback(&platform::OpenThreadToken, 0), true) {}

TThreadTokenInformation::TThreadTokenInformation(pid_t AThread)
    : TTokenInformation(OpenWithFallback(&platform::OpenThreadToken, AThread), true) {}

} // namespace quil
