#pragma once
// When a user's logon session started, asked of the management queries.

#include "core/services/WmiQueryIntf.h"
#include "platform/rtl/DateUtils.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quil {

class IUserLoginTimeQuery {
public:
  static constexpr std::string_view IID = "{571128C1-C35E-41CF-988A-7992882E3661}";
  virtual ~IUserLoginTimeQuery() = default;
  // Local time; 0 when no session of that user is found.
  virtual TDateTime GetLoginTimeOfUser(const std::string& AUserName) = 0;
};
using IUserLoginTimeQueryPtr = std::shared_ptr<IUserLoginTimeQuery>;

// The 25-character management date "yyyymmddHHMMSS.mmmmmm+UUU": 0 for another length or an
// impossible month or day, -1 for a date that does not exist; the offset is not applied.
TDateTime WmiDateToDateTime(std::string_view AText);

class TWindowsUserLoginTimeQuery final : public IUserLoginTimeQuery {
public:
  using TWmiQueryFactory = std::function<IWMIQueryPtr()>;
  explicit TWindowsUserLoginTimeQuery(TWmiQueryFactory AWmiQueryFactory);
  TDateTime GetLoginTimeOfUser(const std::string& AUserName) override;

private:
  TWmiQueryFactory FWmiQueryFactory;
};

} // namespace quil
