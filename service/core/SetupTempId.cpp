/*
 * Hands the setup's temporary ID to the server and then clears the setup's folder. The ID file
 * passes a size limit, a split into lines and a check for exactly one non-empty line before a
 * request goes out with the client ID and the computer name. Until the server accepts it the
 * folder stays, so a later call can try again.
 */
#include "service/core/SetupTempId.h"

#include "core/logging/UlvexLogger.h"
#include "platform/AgentNames.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/FileOps.h"
#include "platform/windows/Security.h"
#include "service/core/UpdateTempIdDataTransfer.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace quil {

std::filesystem::path SetupInfoFolder() {
  return platform::DataDir() / kSetupInfoFolder;
}

bool SendSetupTempId(IServerRequestSender& ASender, const std::string& AClientId,
                     const std::filesystem::path& AFolder) {
  auto log = UlvexLogger();
  if (AClientId.empty()) {
    log->LogWarning("Empty ClientId");
    return false;
  }
  const std::filesystem::path file = AFolder / kTempIdFileName;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error))
    return false;
  // A temporary ID is one short line; anything large is not one and is not read.
  const auto size = std::filesystem::file_size(file, error);
  std::vector<std::string> lines;
  if (!error && size <= 4096) {
    // The file may have grown since its size was taken: read no more than the limit.
    std::ifstream in(file, std::ios::binary);
    // One byte more than the limit, so that a file that grew shows itself: 4097 bytes read means
    // the text is dropped, while a 20-byte file is trimmed to its 20 bytes.
    std::string text(4097, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > 4096)
      text.clear();
    std::istringstream content(text);
    for (std::string line; std::getline(content, line);) {
      // Windows line ends are accepted: a file of "abc" and CR LF gives the single line "abc", but
      // a blank line after it makes two and is rejected.
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      lines.push_back(line);
    }
  }
  if (lines.size() != 1) {
    log->LogWarning("Invalid content of \"TempId.dat\"");
    return false;
  }
  if (lines[0].empty()) {
    log->LogWarning("Empty TempId");
    return false;
  }
  TUpdateTempIdRequest request;
  request.SetClientId(AClientId);
  request.SetComputerName(platform::ComputerName());
  request.SetTempId(lines[0]);
  TUpdateTempIdResponse response;
  if (ASender.ExecuteCommand(request, response).Failed())
    return false;
  // A failed removal leaves the result true, since the server already has the ID.
  if (const int failed = platform::RemoveTree(AFolder); failed != 0)
    log->LogWarning("Could not remove " + AFolder.string() + ": " + SysErrorMessage(failed));
  return true;
}

} // namespace quil
