#pragma once
// What the program that runs the job pipelines tells jobs and start conditions about the
// computer: first pass, logged-on user, shutdown and stop, and events for logon, logoff and
// shutdown. One instance serves every job; nobody but its creator owns it.
//
// The owner writes it from its own threads (session changes, shutdown) while the pipelines read
// it from theirs, so every value is read and written under its own guard: flags and the session
// number are atomic, the texts sit behind a lock and are handed out as copies.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/collections/Events.h"
#include "platform/typeinfo/Record.h"

namespace quil {

class TSystemRunInfo : public TObject {
  QUIL_CLASS(TSystemRunInfo, TObject);

public:
  TSystemRunInfo() = default;
  TSystemRunInfo(const TSystemRunInfo&) = delete;
  TSystemRunInfo& operator=(const TSystemRunInfo&) = delete;

  // Copies the seven values from another run information; the event handlers stay as they
  // are. Any other source raises EConvertError.
  void Assign(const TObject& ASource);

  bool GetIsFirstIteration() const noexcept { return FIsFirstIteration.load(); }
  void SetIsFirstIteration(bool AValue) noexcept { FIsFirstIteration.store(AValue); }
  std::string GetLoggedOnUserName() const;
  void SetLoggedOnUserName(const std::string& AValue);
  std::string GetLoggedOnUserSID() const;
  void SetLoggedOnUserSID(const std::string& AValue);
  std::uint32_t GetLoggedOnUserSessionId() const noexcept { return FLoggedOnUserSessionId.load(); }
  void SetLoggedOnUserSessionId(std::uint32_t AValue) noexcept { FLoggedOnUserSessionId.store(AValue); }
  bool GetIsShuttingDown() const noexcept { return FIsShuttingDown.load(); }
  void SetIsShuttingDown(bool AValue) noexcept { FIsShuttingDown.store(AValue); }
  bool GetIsStopping() const noexcept { return FIsStopping.load(); }
  void SetIsStopping(bool AValue) noexcept { FIsStopping.store(AValue); }
  bool GetIsLoginReceivedBeforeClientStartUp() const noexcept { return FIsLoginReceivedBeforeClientStartUp.load(); }
  void SetIsLoginReceivedBeforeClientStartUp(bool AValue) noexcept {
    FIsLoginReceivedBeforeClientStartUp.store(AValue);
  }

  // Handlers receive the sender the owner passes when it raises the event.
  TNotifyEvent& GetOnUserLogin() noexcept { return FOnUserLogin; }
  TNotifyEvent& GetOnUserLogout() noexcept { return FOnUserLogout; }
  TNotifyEvent& GetSystemShutdown() noexcept { return FOnSystemShutdown; }

private:
  std::atomic<bool> FIsFirstIteration{true};
  mutable std::mutex FTextLock;
  std::string FLoggedOnUserName;
  std::string FLoggedOnUserSID;
  std::atomic<std::uint32_t> FLoggedOnUserSessionId{0};
  TNotifyEvent FOnUserLogin;
  TNotifyEvent FOnUserLogout;
  std::atomic<bool> FIsShuttingDown{false};
  TNotifyEvent FOnSystemShutdown;
  std::atomic<bool> FIsLoginReceivedBeforeClientStartUp{false};
  std::atomic<bool> FIsStopping{false};
};

} // namespace quil
