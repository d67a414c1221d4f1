#pragma once
// Actions that run one of the agent's inventory or antivirus scanners as an agent task; the
// content ID of each is the ID of the task that runs it.

#include <cstdint>
#include <string_view>

#include "core/serialization/ObjectMapperAttributes.h"
#include "model/inventory/Inventory.h"
#include "model/jobactions/JobActionFields.h"
#include "model/jobs/JobAction.h"

namespace quil {

class TScannerJobAction : public TJobAction {
  QUIL_RECORD(TScannerJobAction, TJobAction, ObjectMapping{});

public:
  std::string GetStorageDirName() const override { return "ClientTasks"; }
  TQuilItemKind GetJobKind() const override { return TQuilItemKind::aiAgentTask; }
  // Notifies on every call while no update is pending, also when the state stays.
  void SetAction(TElementAction AValue) override;
};
using TScannerJobActionClass = const TClassInfo&;

class TFileScannerJobAction : public TScannerJobAction {
  QUIL_RECORD(TFileScannerJobAction, TScannerJobAction, ObjectMapping{});
  QUIL_OBJECT(TStringList, ScannedFileExtensions, (), Mapping{});
  QUIL_OBJECT(TStringList, DirectoryBlackList, (), Mapping{});
  QUIL_PROPERTY(bool, ScanFixedDrives, true, Mapping{});
  QUIL_PROPERTY(bool, ScanFixedUSBDrives, false, Mapping{});
  QUIL_PROPERTY(bool, ScanRemovableDrives, false, Mapping{});
  QUIL_PROPERTY(bool, ScanRemovableUSBDrives, false, Mapping{});
  QUIL_PROPERTY(bool, HasIoLimit, false, Mapping{});
  // Applies only with HasIoLimit.
  QUIL_PROPERTY(std::int64_t, IoLimit, 20971520, Mapping{});

public:
  static constexpr std::string_view CContentId = "{F21E8F93-BA40-41E7-A9FB-A0771FA3480B}";

  TFileScannerJobAction();
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void WatchLists();
};

// The file scanner of the offline scanner: nothing is left out.
class TOfflineScannerFileScannerJobAction : public TFileScannerJobAction {
  QUIL_RECORD(TOfflineScannerFileScannerJobAction, TFileScannerJobAction, ObjectMapping{});

public:
  TOfflineScannerFileScannerJobAction();
};

class TSoftwareScannerJobAction : public TScannerJobAction {
  QUIL_RECORD(TSoftwareScannerJobAction, TScannerJobAction, ObjectMapping{});
  QUIL_PROPERTY(bool, IgnoreUpdates, true, Mapping{});
  QUIL_PROPERTY(bool, IgnoreSystemComponents, true, Mapping{});
  QUIL_PROPERTY(bool, AllowReadUserRelatedData, false, Mapping{});

public:
  static constexpr std::string_view CContentId = "{072BE601-5372-4618-9A6D-2571D230278E}";

  TSoftwareScannerJobAction();
  void Assign(const TObject& ASource) override {
    inherited::Assign(ASource);
    AssignOwnFields(*this, ASource);
  }
  // The settings only, against an action of the same class.
  bool IsStateEqualTo(const TQuilData& AObj) const override {
    return &AObj.ClassInfo() == &ClassInfo() && OwnFieldsEqual(*this, AObj);
  }
};

class TAviraScannerJobAction : public TScannerJobAction {
  QUIL_RECORD(TAviraScannerJobAction, TScannerJobAction, ObjectMapping{});
  QUIL_PROPERTY(TAviraEventKinds, Events,
                (TAviraEventKinds{TAviraEventKind::ekWarning, TAviraEventKind::ekError, TAviraEventKind::ekDetection}),
                Mapping{});

public:
  static constexpr std::string_view CContentId = "{DC5FBA18-C580-49E8-A0A9-9407EB83B2FE}";

  TAviraScannerJobAction();
  void Assign(const TObject& ASource) override {
    inherited::Assign(ASource);
    AssignOwnFields(*this, ASource);
  }
  // The settings only, against an action of the same class.
  bool IsStateEqualTo(const TQuilData& AObj) const override {
    return &AObj.ClassInfo() == &ClassInfo() && OwnFieldsEqual(*this, AObj);
  }
};

} // namespace quil
