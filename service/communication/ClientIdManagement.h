#pragma once
// The agent's client ID: kept in "ClientID.ini" in the agent folder and in the registry,
// asked from the management server when neither holds a valid one.

#include <filesystem>
#include <string>

#include "agentruntime/host/StoredClientId.h"
#include "model/servercalls/ServerRequestSenderIntf.h"
#include "platform/rtl/StopSignal.h"
#include "service/communication/ClientServerRequestSender.h"

namespace quil {

class TWindowsEventLog;

// The sources GetClientId tries, as bits.
inline constexpr int csClientIdIni = 1;
inline constexpr int csClientIdRegistry = 2;
inline constexpr int csClientIdServer = 4;
inline constexpr int csAllClientIdSources = 7;

// The function code of the server call that hands out client IDs.
inline constexpr const char* kGetClientIdFunctionCode = "{17661379-CE8A-4445-B8C8-15A022E0748E}";
// The Windows exit code of a service that has no valid client ID.
inline constexpr int kInvalidClientIdExitCode = 1359;

// The computer's name as the server knows it: the host name in upper case, at most 15
// characters.
std::string ClientComputerName();

// The agent folder of these routines: the program's folder unless a test sets another.
std::filesystem::path ClientIdFolder();
void SetClientIdFolder(std::filesystem::path AFolder);

bool IsMarkedForUninstall();
// "ClientID" "MAC" of "ClientID.ini"; empty when missing or unreadable.
void GetMacFromIni(std::string& AMac);
// "ClientID" "MAC" of "ClientID.ini", under the server-connection lock; a failure is logged.
void StorePrimaryMac(const std::string& AMac);
// A valid ID goes to the registry and to "ClientID.ini" (saved through a temporary file);
// an invalid one is logged and stored nowhere.
void StoreClientId(const std::string& AClientId);
bool GetClientIdFromIni(std::string& AClientId);
bool GetClientIdFromRegistry(std::string& AClientId);
bool GetClientIdFromServer(std::string& AClientId, IServerRequestSender* ARequestSender);
// The process's client ID when it is valid; else the sources in the order file, registry,
// server, holding the server-connection lock for the files. The server is asked until it gives
// a valid ID, 15 s apart, without the lock (the request's own retries wait too); a stop ends
// the search (false).
bool GetClientId(int ASources, std::string& AClientId, IServerRequestSender* ARequestSender, IStoppableWait& AWaits);

enum class TClientIdResolution { crResolved, crStopped, crFailed };

// The service's start: the server list loaded, a sender of its own, all three sources. A
// failure is logged, written to AEventLog, and answered with crFailed: the caller ends the
// process with kInvalidClientIdExitCode. A stop during the search answers crStopped.
TClientIdResolution ResolveClientId(const IServerListProviderPtr& AServerListProvider, int ABandWidth,
                                    TSenderType ASenderType, std::string& AClientId, TWindowsEventLog& AEventLog,
                                    const IStoppableWaitPtr& AWaits = nullptr,
                                    const IUlvexIOHandlerProviderPtr& AIOHandlers = nullptr);

} // namespace quil
