#pragma once
// Windows network connections and file access below UNC paths ("\\host\share\path").
//
// A connection belongs to the process and holds the credentials for its share, as a network
// connection does on Windows; file access below the share goes through it. Two back ends:
//   - SMB through libsmbclient, loaded on first use: "\\host\share\path" is
//     "smb://host/share/path", one client context per connection.
//   - a folder an administrator mounted: the registry key CNetworkShareMountsKey (HKLM) maps a
//     UNC prefix (value name) to a local folder (string value). The mount holds the
//     credentials, so the connection only checks that the folder is there.
// The SMB port is the DWORD "SmbPort" of CNetworkSharesKey (445 when absent).
//
// Every function answers or raises Windows error codes; none lets another exception out.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/WindowsErrors.h"

namespace quil {

inline constexpr std::uint32_t RESOURCETYPE_DISK = 1;
inline constexpr std::uint32_t RESOURCE_CONNECTED = 1;
inline constexpr std::uint32_t CONNECT_UPDATE_PROFILE = 1;

inline constexpr const char* CNetworkSharesKey = "SOFTWARE\\Quil\\Platform\\NetworkShares";
inline constexpr const char* CNetworkShareMountsKey = "SOFTWARE\\Quil\\Platform\\NetworkShares\\Mounts";

struct TNetResource {
  std::uint32_t dwType = RESOURCETYPE_DISK;
  std::string lpLocalName;
  std::string lpRemoteName;
  std::string lpProvider;
};

// Opens a connection to ANetResource.lpRemoteName (a share or a folder below one). Answers 0
// or: 53 host not reached, 67 share not found, 86 credentials refused, 5 access to the share
// denied, 1219 another connection to the host uses another user name, 1312 no user name,
// 2202 a user name no server accepts. AUserName may carry a
// domain ("DOMAIN\user"). Opening a connection that exists with the same user succeeds.
[[nodiscard]] int WNetAddConnection2(const TNetResource& ANetResource, const std::string& APassword,
                                     const std::string& AUserName, std::uint32_t AFlags);
// Cancels the connection of that remote name (compared ignoring case); 2250 when none.
[[nodiscard]] int WNetCancelConnection2(const std::string& AName, std::uint32_t AFlags, bool AForce);

// Enumeration of the connected disk resources, one entry a call.
class TNetEnum;
struct TNetEnumDeleter {
  void operator()(TNetEnum* AEnum) const noexcept;
};
using HNETENUM = std::unique_ptr<TNetEnum, TNetEnumDeleter>;
[[nodiscard]] int WNetOpenEnum(std::uint32_t AScope, std::uint32_t AType, HNETENUM& AEnum);
// Answers 0 with the next entry, or 259 after the last.
[[nodiscard]] int WNetEnumResource(TNetEnum& AEnum, TNetResource& AEntry);
[[nodiscard]] int WNetCloseEnum(HNETENUM& AEnum);

namespace platform {

// A path of the form "\\host\share..." (either slash).
bool IsUncPath(std::string_view APath) noexcept;

// Drops every connection of the process (tests; the process's end does the same).
void CancelAllNetworkConnections() noexcept;

// File access for local paths and for paths below a connected share alike.
struct TNetFileInfo {
  bool IsDirectory = false;
  std::int64_t Size = 0;
  timespec LastWrite{};
  timespec LastAccess{};
};

// 0 with the information, 2 or 3 when the file or folder is missing, or another code.
[[nodiscard]] int NetFileInfo(const std::string& APath, TNetFileInfo& AInfo) noexcept;

class INetFile {
public:
  virtual ~INetFile() = default;
  // Up to ACount bytes; 0 at the end. Raises EOSError.
  virtual std::size_t Read(void* ABuffer, std::size_t ACount) = 0;
  // Raises EOSError.
  virtual void Seek(std::int64_t APosition) = 0;
  virtual const TNetFileInfo& Info() const = 0;
  // The descriptor of a local file (for copies inside the kernel); -1 for a file on a share.
  virtual int LocalHandle() const noexcept = 0;
};

// Opens a regular file for reading; raises EOSError.
std::unique_ptr<INetFile> NetOpenRead(const std::string& APath);

struct TNetDirEntry {
  std::string Name;
  bool IsDirectory = false;
};
// False for "", ".", ".." and names holding "/", "\\" or NUL: joined onto a local folder they
// would lead out of it.
bool IsPlainEntryName(std::string_view AName) noexcept;
// The entries of a folder with plain names only; the names left out go to ADropped when given.
// Raises EOSError.
std::vector<TNetDirEntry> NetListDirectory(const std::string& APath, std::vector<std::string>* ADropped = nullptr);

} // namespace platform
} // namespace quil
