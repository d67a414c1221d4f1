#pragma once
// ICMP echo as a service.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace quil {

class TIcmpClient;

class IPingService {
public:
  // {6D31CE33-2E03-44EB-AB59-468A5C87A314}
  static constexpr std::string_view IID = "{6D31CE33-2E03-44EB-AB59-468A5C87A314}";

  virtual ~IPingService() = default;
  // True when ATarget answers one echo request within ATimeout milliseconds; never raises.
  virtual bool Ping(const std::string& ATarget, int ATimeout) = 0;
};

// Serves concurrent callers one after another.
class TPingService final : public IPingService {
public:
  TPingService();
  ~TPingService() override;

  bool Ping(const std::string& ATarget, int ATimeout) override;

private:
  std::unique_ptr<TIcmpClient> FICMP;
  std::mutex FCriticalSection;
};

} // namespace quil
