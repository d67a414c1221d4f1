#pragma once
// The connection settings of the Nelto service: host, port, account and two flags.

#include <cstdint>
#include <string>

#include "datamodel/config/UlvexConfigQuilCustom.h"

namespace quil {

class TNeltoConnectionConfig : public TCustomQuilConfig {
  QUIL_RECORD(TNeltoConnectionConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY(bool, Active, false, Mapping{});
  QUIL_PROPERTY(std::string, Host, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, Port, 3949, Mapping{});
  QUIL_PROPERTY(std::string, Username, {}, Mapping{});
  QUIL_PROPERTY(std::string, Password, {}, Mapping{"Password", {TMappingOption::moCrypted}});
  QUIL_PROPERTY(bool, AllowUnencryptedConnection, false, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
