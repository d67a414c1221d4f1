#pragma once
// The licences a customer holds for one software product.

#include <string>

#include "core/data/QuilData.h"

namespace quil {

class TLicensePackage : public TQuilData {
  QUIL_RECORD(TLicensePackage, TQuilData);
  QUIL_PROPERTY(std::string, Description, {});
  QUIL_PROPERTY(double, UsedLicenses, 0.0);
  QUIL_PROPERTY(double, ManualUsedLicenses, 0.0);
  QUIL_PROPERTY(double, AvailableLicenses, 0.0);
  QUIL_PROPERTY(double, FreeLicenses, 0.0);

public:
  void Assign(const TObject& ASource) override;
};

} // namespace quil
