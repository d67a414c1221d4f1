// The controller's state files and its systemd half: unit files and systemctl.

#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/TextCompare.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/ServiceControlInternal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quil::platform {

namespace {

constexpr std::size_t kMaxStateFile = 64 * 1024;

std::string Systemctl() {
  std::error_code error;
  return std::filesystem::exists("/usr/bin/systemctl", error) ? "/usr/bin/systemctl" : "/bin/systemctl";
}

// One word of an ExecStart line: quoted, with the characters systemd would expand escaped
// (variables are expanded in the arguments only).
std::string UnitWord(const std::string& AWord, bool AIsProgram) {
  std::string out = "\"";
  for (const char c : AWord) {
    if (c == '"' || c == '\\')
      out += '\\';
    if (c == '%')
      out += '%';
    if (c == '$' && !AIsProgram)
      out += '$';
    out += c;
  }
  return out + "\"";
}

// A one-line text for a unit setting: control characters become blanks, specifiers are
// escaped.
std::string UnitText(const std::string& AText) {
  std::string out;
  for (const char c : AText) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      out += ' ';
    else if (c == '%')
      out += "%%";
    else
      out += c;
  }
  return out;
}

bool HasControlCharacter(const std::string& AText) {
  for (const char c : AText)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return true;
  return false;
}

} // namespace

// ---- State files -----------------------------------------------------------------------------

bool ParseUnsigned(const std::string& AText, std::uint32_t& AValue) {
  if (AText.empty() || AText.size() > 10)
    return false;
  std::uint64_t value = 0;
  for (const char c : AText) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFull)
    return false;
  AValue = static_cast<std::uint32_t>(value);
  return true;
}

TKeyValues ParseKeyValues(const std::string& AText) {
  TKeyValues values;
  std::size_t start = 0;
  while (start < AText.size()) {
    std::size_t end = AText.find('\n', start);
    if (end == std::string::npos)
      end = AText.size();
    const std::string line = AText.substr(start, end - start);
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos && equals > 0)
      values[line.substr(0, equals)] = line.substr(equals + 1);
    start = end + 1;
  }
  return values;
}

TKeyValues ReadKeyValueFile(const std::filesystem::path& AFile) {
  TFileDescriptor fd(::open(AFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd)
    return {};
  std::string text(kMaxStateFile, '\0');
  const long n = ReadFull(fd.Get(), text.data(), text.size());
  if (n < 0)
    return {};
  text.resize(static_cast<std::size_t>(n));
  return ParseKeyValues(text);
}

bool WriteKeyValueFile(const std::filesystem::path& AFile, const TKeyValues& AValues) {
  std::string text;
  for (const auto& [key, value] : AValues)
    text += key + "=" + value + "\n";
  try {
    AtomicSaveFile(AFile.string(), text, 0644);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int RunProgram(const std::vector<std::string>& AArgs, std::string* AOutput) {
  if (AArgs.empty())
    return -1;
  TFileDescriptor readEnd, writeEnd;
  if (!MakePipe(readEnd, writeEnd))
    return -1;
  TSpawnOptions options;
  options.Redirects = {{0, -1}, {1, writeEnd.Get()}, {2, -1}};
  const pid_t pid = SpawnProcess(AArgs, options);
  const int error = errno;
  writeEnd.Close();
  if (pid < 0) {
    errno = error;
    return -1;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = RetryOnInterrupt([&] { return ::read(readEnd.Get(), buffer, sizeof buffer); });
    if (n <= 0)
      break;
    if (AOutput && AOutput->size() < kMaxStateFile)
      AOutput->append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  if (RetryOnInterrupt([&] { return ::waitpid(pid, &status, 0); }) < 0)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// ---- Units -------------------------------------------------------------------------------------

std::string SystemdUnitName(const std::string& AServiceName) {
  // Unit names are lower case by custom: "QuilClient" becomes "quil-client.service".
  std::string name;
  for (std::size_t i = 0; i < AServiceName.size(); ++i) {
    const char c = AServiceName[i];
    if (c >= 'A' && c <= 'Z') {
      const char before = i ? AServiceName[i - 1] : '\0';
      if ((before >= 'a' && before <= 'z') || (before >= '0' && before <= '9'))
        name += '-';
      name += static_cast<char>(c - 'A' + 'a');
    } else {
      name += c;
    }
  }
  return name + ".service";
}

std::filesystem::path SystemdUnitDir() {
  const char* dir = std::getenv("QUIL_SYSTEMD_UNIT_DIR");
  return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("/etc/systemd/system");
}

namespace {

// A file: URL of a local path, percent-encoded, with the percent signs doubled for systemd.
std::string FileUrl(const std::filesystem::path& APath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file:";
  for (const char c : APath.lexically_normal().string()) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      url += c;
    } else {
      url += "%%";
      url += kHex[byte >> 4];
      url += kHex[byte & 0xF];
    }
  }
  return url;
}

// The platform's paths when they are not the defaults, so that the unit's process uses the same
// stores as the program that wrote it.
std::string PathEnvironment() {
  std::string lines;
  const std::pair<const char*, std::filesystem::path> paths[] = {
      {"QUIL_RUN", RunDir()}, {"QUIL_DATA", DataDir()}, {"QUIL_REGISTRY", RegistryPath()}};
  const std::pair<const char*, const char*> defaults[] = {
      {"QUIL_RUN", "/run/quil"}, {"QUIL_DATA", "/var/lib/quil"}, {"QUIL_REGISTRY", "/var/lib/quil/registry.db"}};
  for (std::size_t i = 0; i < std::size(paths); ++i) {
    const std::string value = std::filesystem::absolute(paths[i].second).lexically_normal().string();
    if (value == defaults[i].second || HasControlCharacter(value))
      continue;
    // Environment= expands specifiers but no variables.
    lines += "Environment=" + UnitWord(std::string(paths[i].first) + "=" + value, true) + "\n";
  }
  return lines;
}

} // namespace

std::string SystemdUnitText(const TServiceEntry& AEntry) {
  const std::vector<std::string> program = SplitImagePath(AEntry.ImagePath);
  if (program.empty())
    return {};
  for (const std::string& word : program)
    if (HasControlCharacter(word))
      return {};
  std::string unit = "[Unit]\n";
  unit += "Description=" + UnitText(AEntry.DisplayName.empty() ? AEntry.Name : AEntry.DisplayName) + "\n";
  // The guide is installed beside the programs.
  unit +=
      "Documentation=" + FileUrl(std::filesystem::path(program[0]).parent_path() / "doc" / "administration.md") + "\n";
  for (const std::string& dependency : AEntry.Dependencies) {
    if (SameText(dependency, kNetworkStackService)) {
      unit += "Wants=network-online.target\nAfter=network-online.target\n";
    } else if (IsValidServiceName(dependency)) {
      unit += "Requires=" + SystemdUnitName(dependency) + "\nAfter=" + SystemdUnitName(dependency) + "\n";
    }
  }
  unit += "\n[Service]\n";
  unit += "Type=notify\n";
  unit += "NotifyAccess=main\n";
  unit += PathEnvironment();
  unit += "ExecStart=";
  for (std::size_t i = 0; i < program.size(); ++i)
    unit += (i ? " " : "") + UnitWord(program[i], i == 0);
  unit += "\n";
  unit += "Restart=on-failure\n";
  // The agent's own stop ends within 45 s (its shutdown registration against a server that
  // never answers); a stop that takes longer hangs, and systemd ends it.
  unit += "TimeoutStopSec=60\n";
  // A stop ends the main process only: programs it started in their own session live on.
  unit += "KillMode=process\n";
  unit += "StateDirectory=quil\nStateDirectoryMode=0700\n";
  // Local programs read the communicator port file and talk to the job-state pipe; the folder
  // outlives a stop, as the lock files of the named mutexes that others hold in it must.
  unit += "RuntimeDirectory=quil\nRuntimeDirectoryMode=0755\nRuntimeDirectoryPreserve=yes\n";
  unit += "LogsDirectory=quil\nLogsDirectoryMode=0750\n";
  unit += "StandardOutput=journal\nStandardError=journal\n";
  unit += "# Runs as root: the firewall table (nftables), the account checks (PAM) and programs in\n"
          "# users' sessions need it, and so do the software installations it runs. Its children\n"
          "# inherit every restriction below, so only those that no installation or session program\n"
          "# needs are set.\n";
  unit += "ProtectClock=yes\nProtectKernelLogs=yes\nProtectControlGroups=yes\nLockPersonality=yes\n";
  unit += "RestrictRealtime=yes\nSystemCallFilter=~@cpu-emulation @obsolete\n";
  unit += "\n[Install]\nWantedBy=multi-user.target\n";
  return unit;
}

int InstallSystemdUnit(const TServiceEntry& AEntry) {
  const bool systemd = ServiceRunner() == TServiceRunner::srSystemd;
  std::error_code error;
  // Whatever the service database: a machine whose init system is not systemd has no use for a
  // unit, unless a unit folder is named.
  const char* named = std::getenv("QUIL_SYSTEMD_UNIT_DIR");
  if (!systemd && !(named && *named) && !std::filesystem::is_directory("/run/systemd/system", error))
    return ERROR_SUCCESS;
  const std::string text = SystemdUnitText(AEntry);
  const std::filesystem::path file = SystemdUnitDir() / SystemdUnitName(AEntry.Name);
  bool written = !text.empty();
  if (written) {
    try {
      AtomicSaveFile(file.string(), text, 0644);
    } catch (const std::exception&) {
      written = false;
    }
  }
  // Under the supervisor the unit is the administrator's to enable, and the service runs without it.
  if (!systemd)
    return ERROR_SUCCESS;
  if (!written)
    return text.empty() ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED;
  (void)RunProgram({Systemctl(), "daemon-reload"}); // a failed reload shows in the next start
  if (AEntry.StartType == SERVICE_AUTO_START || AEntry.StartType == SERVICE_BOOT_START ||
      AEntry.StartType == SERVICE_SYSTEM_START) {
    if (RunProgram({Systemctl(), "enable", SystemdUnitName(AEntry.Name)}) != 0) {
      std::filesystem::remove(file, error);
      (void)RunProgram({Systemctl(), "daemon-reload"}); // the enable's failure is the one to report
      return ERROR_GEN_FAILURE;
    }
  }
  return ERROR_SUCCESS;
}

void RemoveSystemdUnit(const std::string& AServiceName) {
  const bool systemd = ServiceRunner() == TServiceRunner::srSystemd;
  if (systemd)
    (void)RunProgram({Systemctl(), "disable", SystemdUnitName(AServiceName)}); // the unit file goes either way
  std::error_code error;
  std::filesystem::remove(SystemdUnitDir() / SystemdUnitName(AServiceName), error);
  if (systemd)
    (void)RunProgram({Systemctl(), "daemon-reload"}); // a failed reload shows in the next start
}

bool ParseSystemctlShow(const std::string& AText, TServiceStatus& AStatus) {
  const TKeyValues values = ParseKeyValues(AText);
  const auto active = values.find("ActiveState");
  if (active == values.end())
    return false;
  const std::string& state = active->second;
  if (state == "active" || state == "reloading")
    AStatus.CurrentState = SERVICE_RUNNING;
  else if (state == "activating")
    AStatus.CurrentState = SERVICE_START_PENDING;
  else if (state == "deactivating")
    AStatus.CurrentState = SERVICE_STOP_PENDING;
  else
    AStatus.CurrentState = SERVICE_STOPPED;
  std::uint32_t number = 0;
  AStatus.ProcessId = 0;
  if (auto it = values.find("MainPID"); it != values.end() && ParseUnsigned(it->second, number))
    AStatus.ProcessId = number;
  AStatus.ControlsAccepted =
      AStatus.CurrentState == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  AStatus.Win32ExitCode = 0;
  AStatus.ServiceSpecificExitCode = 0;
  if (AStatus.CurrentState == SERVICE_STOPPED) {
    std::uint32_t code = 0, status = 0;
    const auto codeIt = values.find("ExecMainCode");
    const auto statusIt = values.find("ExecMainStatus");
    if (codeIt != values.end() && statusIt != values.end() && ParseUnsigned(codeIt->second, code) &&
        ParseUnsigned(statusIt->second, status)) {
      // 1 exited with the status, 2 and 3 killed by the signal that the status names.
      const std::uint32_t result = code == 1 ? status : (code == 2 || code == 3) ? 128 + status : 0;
      if (result != 0) {
        AStatus.Win32ExitCode = ERROR_PROCESS_ABORTED;
        AStatus.ServiceSpecificExitCode = result;
      }
    }
  }
  return true;
}

bool QuerySystemd(const TServiceEntry& AEntry, TServiceStatus& AStatus) {
  std::string output;
  const int code =
      RunProgram({Systemctl(), "show", "--property=ActiveState,SubState,MainPID,ExecMainCode,ExecMainStatus",
                  SystemdUnitName(AEntry.Name)},
                 &output);
  if (code != 0 || !ParseSystemctlShow(output, AStatus))
    return Fail(code < 0 ? ERROR_FILE_NOT_FOUND : ERROR_GEN_FAILURE);
  // The service host's own report adds check point and wait hint.
  const TKeyValues host = ReadKeyValueFile(ServiceStatusFile(AEntry.Name));
  std::uint32_t pid = 0, number = 0;
  if (auto it = host.find("Pid");
      it != host.end() && ParseUnsigned(it->second, pid) && pid == AStatus.ProcessId && pid != 0) {
    if (auto cp = host.find("CheckPoint"); cp != host.end() && ParseUnsigned(cp->second, number))
      AStatus.CheckPoint = number;
    if (auto wh = host.find("WaitHint"); wh != host.end() && ParseUnsigned(wh->second, number))
      AStatus.WaitHint = number;
    if (auto ca = host.find("ControlsAccepted"); ca != host.end() && ParseUnsigned(ca->second, number))
      AStatus.ControlsAccepted = number;
  }
  return true;
}

bool StartSystemd(const TServiceEntry& AEntry, const std::vector<std::string>& AArgs) {
  if (!AArgs.empty())
    return Fail(ERROR_NOT_SUPPORTED); // a unit's command line is fixed
  const int code = RunProgram({Systemctl(), "start", "--no-block", SystemdUnitName(AEntry.Name)});
  if (code == 0)
    return true;
  return Fail(code < 0 ? ERROR_FILE_NOT_FOUND : code == 5 ? ERROR_SERVICE_DOES_NOT_EXIST : ERROR_GEN_FAILURE);
}

bool StopSystemd(const TServiceEntry& AEntry) {
  const int code = RunProgram({Systemctl(), "stop", "--no-block", SystemdUnitName(AEntry.Name)});
  if (code == 0)
    return true;
  return Fail(code < 0 ? ERROR_FILE_NOT_FOUND : ERROR_GEN_FAILURE);
}

} // namespace quil::platform
