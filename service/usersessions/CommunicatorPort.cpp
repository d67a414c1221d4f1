/*
 * Reads and writes the port range in an ini file that several processes share. Both directions
 * take the named mutex, open the file with a few retries and accept the same ranges, so a reader
 * gets either a valid pair or the defaults. The text forms convert and then go through the numeric
 * ones.
 */
#include "service/usersessions/CommunicatorPort.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/windows/NamedMutex.h"
#include "platform/windows/PathTranslation.h"

#include <charconv>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quil {

namespace {

constexpr const char* Section = "Ports";

// One mutex object serves the whole process and is made at first use. A failed creation is logged
// and gives null, and the next call tries again.
TNamedMutex* PortMutex() {
  static std::unique_ptr<TNamedMutex> mutex;
  static std::mutex creation;
  std::lock_guard guard(creation);
  if (!mutex) {
    try {
      mutex = std::make_unique<TNamedMutex>(CommunicatorPort::MutexName);
    } catch (const std::exception& e) {
      UlvexLogger()->LogError("CommunicatorPort: %s", std::string(e.what()));
    }
  }
  return mutex.get();
}

// Holds the mutex to the end of the scope, so early returns and exceptions release it as well.
class TPortLock {
public:
  TPortLock() : FMutex(PortMutex()) {
    if (FMutex)
      FMutex->Acquire();
  }
  ~TPortLock() {
    if (FMutex)
      FMutex->Release();
  }

private:
  TNamedMutex* FMutex;
};

// A file that another program has open may be free a moment later. Five attempts with four pauses
// of 100 ms add up to 400 ms of waiting, spent while the caller holds the port mutex; null means
// that none succeeded.
std::unique_ptr<TMemIniFile> OpenIni(const std::filesystem::path& AFileName) {
  for (int attempt = 1; attempt <= 5; ++attempt) {
    try {
      return std::make_unique<TMemIniFile>(AFileName.string());
    } catch (const Exception& e) {
      UlvexLogger()->LogError("%s: %s", std::string(e.ClassName()), std::string(e.what()));
    }
    if (attempt < 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return nullptr;
}

// The whole text must be a number apart from blanks around it: " 12700 " gives 12700, while
// "12700x", an empty text or a value beyond 32 bits gives nothing.
std::optional<std::int32_t> Number(const std::string& AText) {
  const std::string text = Trim(AText);
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

} // namespace

std::filesystem::path CommunicatorPort::DefaultFileName() {
  return platform::ToAgentPath("CommunicatorPorts\\Ports.ini");
}

bool CommunicatorPort::TryReadPorts(const std::filesystem::path& AFileName, std::int32_t& AStartRange,
                                    std::int32_t& AEndRange) {
  // Set first, so that a failure return leaves the defaults in both values.
  AStartRange = DefaultStartRange;
  AEndRange = DefaultEndRange;
  try {
    TPortLock lock;
    auto ini = OpenIni(AFileName);
    if (!ini)
      return false;
    // A missing key is filled in before the check, so the pair can still be refused: StartRange
    // 20000 without EndRange gives 20000-12699.
    const std::int32_t startPos = ini->ReadInteger(Section, "StartRange", DefaultStartRange);
    const std::int32_t endPos = ini->ReadInteger(Section, "EndRange", DefaultEndRange);
    // the file is writable by the communicator's users: a range the writer would refuse is not taken
    if (startPos < 1 || endPos > 65535 || endPos < startPos) {
      UlvexLogger()->LogWarning("Port range %d-%d refused", startPos, endPos);
      return false;
    }
    AStartRange = startPos;
    AEndRange = endPos;
    return true;
  } catch (const std::exception&) {
    AStartRange = DefaultStartRange;
    AEndRange = DefaultEndRange;
    return false;
  }
}

bool CommunicatorPort::TryReadPorts(const std::filesystem::path& AFileName, std::string& AStartRange,
                                    std::string& AEndRange) {
  std::int32_t start = 0, end = 0;
  const bool ok = TryReadPorts(AFileName, start, end);
  AStartRange = std::to_string(start);
  AEndRange = std::to_string(end);
  return ok;
}

bool CommunicatorPort::TryWritePorts(const std::filesystem::path& AFileName, std::int32_t AStartRange,
                                     std::int32_t AEndRange) {
  // Checked before the lock and the file are touched. With the start at least 1 and the end not
  // before it, both ends lie in 1 to 65535.
  if (AStartRange < 1 || AEndRange > 65535 || AEndRange < AStartRange) {
    UlvexLogger()->LogWarning("Port range %d-%d refused", AStartRange, AEndRange);
    return false;
  }
  try {
    TPortLock lock;
    auto ini = OpenIni(AFileName);
    if (!ini)
      return false;
    ini->WriteInteger(Section, "StartRange", AStartRange);
    ini->WriteInteger(Section, "EndRange", AEndRange);
    // The folder has to exist before UpdateFile writes into it.
    std::filesystem::create_directories(AFileName.parent_path());
    ini->UpdateFile();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool CommunicatorPort::TryWritePorts(const std::filesystem::path& AFileName, const std::string& AStartRange,
                                     const std::string& AEndRange) {
  // The defaults stand in singly and the pair is still checked: "abc" with "12650" becomes
  // 12666-12650 and is refused.
  return TryWritePorts(AFileName, Number(AStartRange).value_or(DefaultStartRange),
                       Number(AEndRange).value_or(DefaultEndRange));
}

} // namespace quil
