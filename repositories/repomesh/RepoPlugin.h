#pragma once
// The interface between the repository connector and its transport plug-ins, and the base that
// every plug-in builds on. A plug-in library exports CreatePlugin, which hands out a new object
// that the caller owns.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "datamodel/repos/DistribFileRepo.h"
#include "model/servercalls/ServerRequestSenderIntf.h"

namespace quil {

QUIL_ENUM(TConnectionTestResult, std::uint8_t, trUnspecified, trHostUnreachable, trOtherError, trSuccessful);

class IDistribFileRepoClientPlugin {
public:
  static constexpr std::string_view IID = "{0FE7CC8F-2D3B-4630-9FFB-D452B13151B1}";
  virtual ~IDistribFileRepoClientPlugin() = default;
  virtual std::string GetLastErrorMsg() = 0;
  virtual std::int32_t GetLastErrorCode() = 0;
  // ASourceFile is relative to the repository root, with backslashes.
  [[nodiscard]] virtual bool DownloadFile(const std::string& ASourceFile, const std::string& ATargetFile) = 0;
  virtual void SetCurrentFileRepo(const TDistribFileRepo& AFileRepo) = 0;
  virtual void SetRequestSender(IServerRequestSenderPtr ASender) = 0;
  virtual TConnectionTestResult TestConnection() = 0;
  virtual bool FileExistsInRepo(TDfrContentType AContent, const std::string& AFileName) = 0;
  virtual TConnectionType GetConnectionType() = 0;
  virtual void CloseConnection() = 0;
};

// The creation entry of a plug-in library: *APlugin receives a new object owned by the caller.
using TCreatePluginFunc = void (*)(IDistribFileRepoClientPlugin** APlugin);
inline constexpr const char* CCreatePluginExport = "CreatePlugin";

class TCustomDistribFileRepoClientPlugin : public IDistribFileRepoClientPlugin {
public:
  std::string GetLastErrorMsg() override { return FLastErrorMsg; }
  std::int32_t GetLastErrorCode() override { return FLastErrorCode; }
  // Keeps a copy of its own: the connector may reload its list while the plug-in serves.
  void SetCurrentFileRepo(const TDistribFileRepo& AFileRepo) override;
  void SetRequestSender(IServerRequestSenderPtr ASender) override { FRequestSender = std::move(ASender); }

protected:
  // The repository's client-side settings; none while no repository is set.
  TDistribFileRepoConfig* GetClientConfig() const;
  TDistribFileRepo* GetCurrentFileRepo() const noexcept { return FCurrentFileRepo.get(); }
  void SetLastError(std::int32_t ACode, std::string AMessage) {
    FLastErrorCode = ACode;
    FLastErrorMsg = std::move(AMessage);
  }

  std::unique_ptr<TDistribFileRepo> FCurrentFileRepo;
  std::string FLastErrorMsg;
  std::int32_t FLastErrorCode = 0;
  IServerRequestSenderPtr FRequestSender;
};

} // namespace quil
