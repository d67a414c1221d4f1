#pragma once
// The assignment an asset shares with its asset collection: contact, cost center, department
// and location, each as object and as ID.

#include <string>
#include <string_view>

#include "core/data/QuilData.h"

namespace quil {

class TContact;
class TCostCenter;
class TDepartment;
class TLocation;

class ISharedAssetProperties {
public:
  static constexpr std::string_view IID = "{E4ED034D-9D4C-49C4-A130-98D5C4684EAC}";
  virtual ~ISharedAssetProperties() = default;
  virtual TContact* GetContact() const = 0;
  virtual void SetContact(TContact* AValue) = 0;
  virtual const std::string& GetContactId() const = 0;
  virtual void SetContactId(const std::string& AValue) = 0;
  virtual TCostCenter* GetCostCenter() const = 0;
  virtual void SetCostCenter(TCostCenter* AValue) = 0;
  virtual const std::string& GetCostCenterId() const = 0;
  virtual void SetCostCenterId(const std::string& AValue) = 0;
  virtual TDepartment* GetDepartment() const = 0;
  virtual void SetDepartment(TDepartment* AValue) = 0;
  virtual const std::string& GetDepartmentId() const = 0;
  virtual void SetDepartmentId(const std::string& AValue) = 0;
  virtual TLocation* GetLocation() const = 0;
  virtual void SetLocation(TLocation* AValue) = 0;
  virtual const std::string& GetLocationId() const = 0;
  virtual void SetLocationId(const std::string& AValue) = 0;
};

// Copies the shared assignment into a target record (not owned) that offers it.
class TAssignSharedAssetProperties {
public:
  TAssignSharedAssetProperties(TQuilData& ATargetRecord, ISharedAssetProperties& ATarget)
      : FTargetRecord(ATargetRecord), FTarget(ATarget) {}
  TAssignSharedAssetProperties(const TAssignSharedAssetProperties&) = delete;
  TAssignSharedAssetProperties& operator=(const TAssignSharedAssetProperties&) = delete;

  // The four objects, then the four IDs. Without events the copy runs inside the target's
  // update bracket, so its edit state and its listeners stay untouched.
  void AssignSharedProperties(const ISharedAssetProperties& ASource, bool ATriggerEvents);

private:
  TQuilData& FTargetRecord;
  ISharedAssetProperties& FTarget;
};

} // namespace quil
