#include "datamodel/assets/assets/SharedAssetProperties.h"

#include "core/common/UpdateScope.h"

namespace quil {

void TAssignSharedAssetProperties::AssignSharedProperties(const ISharedAssetProperties& ASource,
                                                          bool ATriggerEvents) {
  auto LCopy = [&] {
    // read everything first: the source may be the target itself
    TContact* LContact = ASource.GetContact();
    TCostCenter* LCostCenter = ASource.GetCostCenter();
    TDepartment* LDepartment = ASource.GetDepartment();
    TLocation* LLocation = ASource.GetLocation();
    const std::string LContactId = ASource.GetContactId();
    const std::string LCostCenterId = ASource.GetCostCenterId();
    const std::string LDepartmentId = ASource.GetDepartmentId();
    const std::string LLocationId = ASource.GetLocationId();
    FTarget.SetContact(LContact);
    FTarget.SetCostCenter(LCostCenter);
    FTarget.SetDepartment(LDepartment);
    FTarget.SetLocation(LLocation);
    FTarget.SetContactId(LContactId);
    FTarget.SetCostCenterId(LCostCenterId);
    FTarget.SetDepartmentId(LDepartmentId);
    FTarget.SetLocationId(LLocationId);
  };
  if (ATriggerEvents) {
    LCopy();
    return;
  }
  TUpdateScope LScope(FTargetRecord);
  LCopy();
}

} // namespace quil
