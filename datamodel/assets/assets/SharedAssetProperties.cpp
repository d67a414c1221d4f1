/*
 * Carries the shared assignment from a source to the target in one pass, with the target's events
 * or inside an update bracket.
 */
#include "datamodel/assets/assets/SharedAssetProperties.h"

#include "core/common/UpdateScope.h"

namespace quil {

void TAssignSharedAssetProperties::AssignSharedProperties(const ISharedAssetProperties& ASource, bool ATriggerEvents) {
  auto copy = [&] {
    // read everything first: the source may be the target itself
    TContact* contact = ASource.GetContact();
    TCostCenter* costCenter = ASource.GetCostCenter();
    TDepartment* department = ASource.GetDepartment();
    TLocation* location = ASource.GetLocation();
    const std::string contactId = ASource.GetContactId();
    const std::string costCenterId = ASource.GetCostCenterId();
    const std::string departmentId = ASource.GetDepartmentId();
    const std::string locationId = ASource.GetLocationId();
    FTarget.SetContact(contact);
    FTarget.SetCostCenter(costCenter);
    FTarget.SetDepartment(department);
    FTarget.SetLocation(location);
    // The IDs come after the objects, so an ID still reaches the target when the source has no
    // object for it.
    FTarget.SetContactId(contactId);
    FTarget.SetCostCenterId(costCenterId);
    FTarget.SetDepartmentId(departmentId);
    FTarget.SetLocationId(locationId);
  };
  if (ATriggerEvents) {
    copy();
    return;
  }
  // The bracket lasts until scope is destroyed, also when a setter throws.
  TUpdateScope scope(FTargetRecord);
  copy();
}

} // namespace quil
