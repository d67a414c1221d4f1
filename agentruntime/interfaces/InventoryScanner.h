#pragma once
// The base of the inventory scanners of the scanner plug-ins: an agent task that sends its
// results through the request sender and packs them with the compression service.

#include <chrono>
#include <cstdint>
#include <string>

#include "core/services/Compression.h"
#include "model/pipeline/AgentTask.h"
#include "model/servercalls/ServerRequestSenderIntf.h"
#include "platform/typeinfo/Record.h"

namespace quil {

class TInventoryScanner : public TObject, public IAgentTask {
  QUIL_CLASS(TInventoryScanner, TObject);

public:
  TInventoryScanner(IServerRequestSenderPtr ARequestSender, ICompressionPtr ACompression);
  TInventoryScanner(const TInventoryScanner&) = delete;
  TInventoryScanner& operator=(const TInventoryScanner&) = delete;

  const IServerRequestSenderPtr& GetRequestSender() const noexcept { return FRequestSender; }
  const ICompressionPtr& GetCompression() const noexcept { return FCompression; }

  [[nodiscard]] virtual bool ExecuteScan(const std::string& AClientId, TScannerJobAction& AJobAction,
                                         const TCanContinueProcessing& ACanContinueProcessing) = 0;
  [[nodiscard]] bool ScanOnly(const std::string& AClientId, TScannerJobAction& AJobAction,
                              const TCanContinueProcessing& ACanContinueProcessing,
                              const std::string& ATargetDir) override = 0;
  std::string GetAgentTaskId() override = 0;

  // Runs ExecuteScan.
  [[nodiscard]] bool Execute(const std::string& AClientId, TScannerJobAction& AJobAction,
                             const TCanContinueProcessing& ACanContinueProcessing) override;

protected:
  // Waits until ASeconds have passed since the call, asking ACanContinueProcessing before each
  // second and returning as soon as it answers false.
  void WaitSeconds(std::int32_t ASeconds, const TCanContinueProcessing& ACanContinueProcessing);
  // One step of WaitSeconds.
  virtual void Sleep(std::chrono::milliseconds ADuration);

private:
  IServerRequestSenderPtr FRequestSender;
  ICompressionPtr FCompression;
};
using TInventoryScannerClass = const TClassInfo&;

} // namespace quil
