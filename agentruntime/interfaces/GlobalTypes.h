#pragma once
// What the agent service shares with its plug-ins: the plug-in descriptions, the start-update
// flag, and the client's identity and server list.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "agentruntime/interfaces/GlobalValue.h"
#include "agentruntime/interfaces/ServerConnectionInfo.h"
#include "core/validation/Providers.h"

namespace quil {

class TPluginInfo : public TObject {
  QUIL_CLASS(TPluginInfo, TObject, ObjectMapping{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});
  QUIL_PROPERTY(bool, Enabled, false, Mapping{});
  QUIL_PROPERTY(std::string, Filename, {}, Mapping{});
  QUIL_PROPERTY(std::string, ID, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, Priority, 0, Mapping{});
  QUIL_PROPERTY_ACCESSORS(bool, DoRegister, Mapping{});

public:
  TPluginInfo() = default;
  TPluginInfo(const TPluginInfo&) = delete;
  TPluginInfo& operator=(const TPluginInfo&) = delete;

  // Registration is asked for and there is a file to register.
  bool GetDoRegister() const { return GetRegister(); }
  void SetDoRegister(bool AValue) noexcept { FRegister = AValue; }
  bool GetRegister() const;
  // Back to the state of a new description.
  void Clear();

private:
  bool FRegister = true;
};

class TStartUpdateInfo : public TObject {
  QUIL_CLASS(TStartUpdateInfo, TObject, ObjectMapping{});
  QUIL_PROPERTY(bool, StartUpdate, false, Mapping{});

public:
  TStartUpdateInfo() = default;
  TStartUpdateInfo(const TStartUpdateInfo&) = delete;
  TStartUpdateInfo& operator=(const TStartUpdateInfo&) = delete;
};

using IServerListProvider = IListProvider<TSrvConnInfo>;
using IServerListProviderPtr = std::shared_ptr<IServerListProvider>;

// A server list that reloads and reorders its entries in place offers a copy taken under its
// own lock; plug-ins reach it through this interface because they cannot see the lock.
class IServerListSnapshot {
public:
  static constexpr std::string_view IID = "{5C0E2B7A-61D4-4F3B-9A0E-7D2C8B41E6F3}";
  virtual ~IServerListSnapshot();
  virtual std::vector<TSrvConnInfo> GetServers() = 0;
};

// The list of any provider, copied; under the provider's lock when it offers a snapshot.
std::vector<TSrvConnInfo> CopyServerList(IServerListProvider& AProvider);

// Set by the agent service; cleared when the library unloads.
extern TGlobalValue<std::string> GClientId;
extern TGlobalValue<std::string> GPrimaryMac;
extern TGlobalValue<IServerListProviderPtr> GServerListProvider;

} // namespace quil
