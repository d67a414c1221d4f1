/*
 * A TWumJobAction carries a list of TWumRequest items, each naming one update, its revision and
 * the way it is installed. Copying, comparing and resetting start at the action and go on into the
 * list, where each request handles its own fields.
 */
#pragma once
// Installs or removes Windows updates on the client.

#include <cstdint>
#include <string>

#include "core/serialization/ObjectMapperAttributes.h"
#include "model/inventory/Inventory.h"
#include "model/jobactions/JobActionFields.h"
#include "model/jobs/JobAction.h"
#include "platform/collections/ObjectList.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// One update to install or remove.
class TWumRequest : public TQuilData {
  QUIL_RECORD(TWumRequest, TQuilData, ObjectMapping{}, MappedTableName{"SYS_WindowsUpdates"});
  using enum TDatabaseMappingOption;
  // The key goes by the name WumId in both the database and the general mapping. It has accessors
  // instead of a field declared here, so it needs separate handling in comparisons.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"WumId", {dmoKeyField}}, Mapping{"WumId"});
  QUIL_PROPERTY(std::string, UpdateId, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, UpdateRevisionNumber, 0, Mapping{});
  QUIL_PROPERTY(TWindowsUpdateInstallationType, InstallationType, TWindowsUpdateInstallationType::itWizard,
                SerializationMapping{});

public:
  void Assign(const TObject& ASource) override {
    inherited::Assign(ASource);
    AssignOwnFields(*this, ASource);
  }
  // The ID is compared on top of the own fields and without regard to case, so "{AB}" and "{ab}"
  // count as the same request.
  bool IsStateEqualTo(const TQuilData& AObj) const override {
    return OwnFieldsEqual(*this, AObj) && SameText(AObj.GetID(), GetID());
  }
};
using TWumRequestList = TObjectList<TWumRequest>;

class TWumJobAction : public TJobAction {
  QUIL_RECORD(TWumJobAction, TJobAction, ObjectMapping{});
  QUIL_OBJECT(TWumRequestList, Requests, (true), Mapping{});

public:
  TQuilItemKind GetJobKind() const override { return TQuilItemKind::aiWUM; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Drops the items marked deleted.
  void ResetAction() override;
};

} // namespace quil
