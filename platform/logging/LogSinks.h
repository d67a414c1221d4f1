#pragma once
// The outputs of the logging back end. Only the writer thread calls Write; a sink that cannot
// reach its target drops the text and tries again with the next one.

#include "platform/Posix.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

class TLogSink {
public:
  virtual ~TLogSink() = default;
  // One batch of entries, each a complete text of one or more lines. Answers how many of the
  // last entries were lost because the target failed (a viewer that is not there loses
  // nothing worth counting); an entry is written whole or not at all.
  virtual size_t Write(std::span<const std::string> AEntries) = 0;
};

// One part of a connection text: name(key="value", ...).
struct TLogConnection {
  std::string Protocol;
  std::map<std::string, std::string, std::less<>> Options; // keys in lower case
  std::string Option(std::string_view AKey, std::string_view ADefault = {}) const;
  int64_t IntOption(std::string_view AKey, int64_t ADefault) const;
  bool BoolOption(std::string_view AKey, bool ADefault) const;
};

// Parses "file(filename=\"a.sil\", maxsize=\"10\"), pipe()"; raises ELogBackendError.
std::vector<TLogConnection> ParseLogConnections(std::string_view AText);

// Builds the sink of one connection; raises ELogBackendError for an unknown protocol or a
// missing option.
std::unique_ptr<TLogSink> CreateLogSink(const TLogConnection& AConnection);

// The local viewer's socket: "log.sock" in the run folder.
std::filesystem::path LogViewerSocketPath();

// file(filename, maxsize in KB (0: no limit), maxparts, append): the current part is the file
// name itself; older parts carry a number before the extension (agent.1.sil is the newest).
class TFileLogSink : public TLogSink {
public:
  TFileLogSink(std::filesystem::path AFileName, uint64_t AMaxSize, int AMaxParts, bool AAppend);
  ~TFileLogSink() override;
  size_t Write(std::span<const std::string> AEntries) override;
  static std::filesystem::path PartName(const std::filesystem::path& AFileName, int AIndex);

private:
  [[nodiscard]] bool Open();
  void Rotate();
  // Writes the entries ending at AEnds in AText; answers how many were written whole, and
  // after a failure cuts the file back to the end of the last of them.
  size_t WriteEntries(std::string_view AText, std::span<const size_t> AEnds);

  std::filesystem::path FFileName;
  uint64_t FMaxSize;
  int FMaxParts;
  bool FAppend;
  platform::TFileDescriptor FFd;
  uint64_t FSize = 0;
};

// tcp(host, port) and pipe(): a stream socket, connected on demand and again after a failure.
class TSocketLogSink : public TLogSink {
public:
  // An empty host means the local viewer socket at AUnixPath.
  TSocketLogSink(std::string AHost, uint16_t APort, std::filesystem::path AUnixPath, int ATimeoutMs);
  ~TSocketLogSink() override;
  size_t Write(std::span<const std::string> AEntries) override;

private:
  [[nodiscard]] bool Connect();
  void Disconnect();

  std::string FHost;
  uint16_t FPort;
  std::filesystem::path FUnixPath;
  int FTimeoutMs;
  platform::TFileDescriptor FFd;
};

// console(): the program's standard error, for a program run by hand; a console that is gone
// loses the entries.
class TConsoleLogSink : public TLogSink {
public:
  explicit TConsoleLogSink(int AFd = 2) : FFd(AFd) {}
  size_t Write(std::span<const std::string> AEntries) override;

private:
  int FFd;
};

// mem(maxsize in KB): the newest entries, up to the size.
class TMemoryLogSink : public TLogSink {
public:
  explicit TMemoryLogSink(uint64_t AMaxSize) : FMaxSize(AMaxSize) {}
  size_t Write(std::span<const std::string> AEntries) override;
  std::string Contents() const;

private:
  uint64_t FMaxSize;
  mutable std::mutex FLock;
  std::deque<std::string> FEntries;
  uint64_t FSize = 0;
};

} // namespace quil
