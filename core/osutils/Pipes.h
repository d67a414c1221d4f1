#pragma once
// Named pipes between the agent and its local peers: a server end, a client end and the typed
// reads and writes whose bytes every peer relies on (little-endian integers, UTF-16LE texts,
// streams in chunks of at most 64 KiB).

#include <cstdint>
#include <string>

namespace quil {

class TStream;

class TNamedPipe {
public:
  explicit TNamedPipe(std::string AName);
  virtual ~TNamedPipe() = default;
  TNamedPipe(const TNamedPipe&) = delete;
  TNamedPipe& operator=(const TNamedPipe&) = delete;

  const std::string& GetName() const { return FName; }
  bool GetHasData() const;
  bool GetIsConnected() const;
  // Milliseconds; also the longest a transfer may stall before it fails.
  std::int32_t GetTimeOut() const { return FTimeOut; }
  void SetTimeOut(std::int32_t AValue) { FTimeOut = AValue; }

  [[nodiscard]] bool WriteBuffer(const void* ABuffer, std::int64_t ASize);
  bool ReadBuffer(void* ABuffer, std::int64_t ASize);
  [[nodiscard]] bool WriteInteger(std::int32_t AValue);
  bool ReadInteger(std::int32_t& AValue);
  [[nodiscard]] bool WriteInt64(std::int64_t AValue);
  bool ReadInt64(std::int64_t& AValue);
  [[nodiscard]] bool WriteString(const std::string& AString);
  bool ReadString(std::string& AValue);
  [[nodiscard]] bool WriteStream(TStream& AStream);
  bool ReadStream(TStream& AStream);
  bool WaitForData(std::int32_t ATimeout);

  // The longest text ReadString accepts, in bytes on the pipe.
  static constexpr std::int32_t MaxStringBytes = 64 * 1024 * 1024;
  static constexpr std::int32_t StreamChunkSize = 65536;

protected:
  // Reads a value in the pipe's byte order; AValue stays as it was on failure.
  template <typename T>
  bool ReadValue(T& AValue);
  // The connection the typed operations use; InvalidPipeHandle when none.
  virtual int ConnectionHandle() const { return FPipe; }

  std::string FName;
  int FPipe;
  std::int32_t FTimeOut = 5000;
};

// Server end: Setup, WaitForConnection, typed transfers, TearDown, Setup for the next client.
class TNamedPipeHost : public TNamedPipe {
public:
  explicit TNamedPipeHost(std::string AName);
  ~TNamedPipeHost() override;

  bool Setup();
  bool WaitForConnection(std::int32_t ATimeout);
  void TearDown();
  bool IsActive() const;

  // Kept for the callers; the sockets use the system's buffer sizes.
  std::int32_t GetBufferSize() const { return FBufferSize; }
  void SetBufferSize(std::int32_t AValue) { FBufferSize = AValue; }
  std::int32_t GetMaxInstances() const { return FMaxInstances; }
  void SetMaxInstances(std::int32_t AValue);
  // When set, clients of users other than root are dropped as they connect.
  bool GetRootClientsOnly() const { return FRootClientsOnly; }
  void SetRootClientsOnly(bool AValue) { FRootClientsOnly = AValue; }

protected:
  int ConnectionHandle() const override { return FClient; }

private:
  std::int32_t FBufferSize = 512;
  std::int32_t FMaxInstances = 1;
  bool FRootClientsOnly = false;
  int FClient; // the accepted client; FPipe is the listening instance
};

// Client end of a pipe on the local machine (address ".").
class TNamedPipeConnection : public TNamedPipe {
public:
  TNamedPipeConnection(std::string AName, std::string AAddress = ".");
  ~TNamedPipeConnection() override;

  [[nodiscard]] bool Connect();
  void Disconnect();
  const std::string& GetAddress() const { return FAddress; }

private:
  std::string FAddress;
};

} // namespace quil
