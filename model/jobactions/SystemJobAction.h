/*
 * Each concrete action hands its own CContentId up through the protected constructors to
 * TSystemJobAction, which stores it in FContentId, so a new action is identifiable before anything
 * is read or assigned. The root class also answers the storage folder and the job kind for the
 * family. Reboot, shutdown and logoff share their two flags through one intermediate class and
 * differ in nothing but class and content ID.
 */
#pragma once
// Actions the agent carries out on its own machine: agent updates and uninstallation, and
// the power actions.

#include <string>
#include <string_view>

#include "core/serialization/ObjectMapperAttributes.h"
#include "model/jobactions/JobActionFields.h"
#include "model/jobs/JobAction.h"

namespace quil {

// CContentId is static, so each subclass hides the constant of its base instead of overriding it.
// Code that holds a base reference must read the content ID from the object, not from the
// constant.
class TSystemJobAction : public TJobAction {
  QUIL_RECORD(TSystemJobAction, TJobAction, ObjectMapping{});

public:
  // The content ID every new action of the class starts with; reading a stored action
  // replaces it with the stored one.
  static constexpr std::string_view CContentId = "";

  TSystemJobAction() = default;
  // Replaces the per-class default of TJobAction with one shared folder. Without it a
  // TRebootMachineJobAction would use "RebootMachineJobAction".
  std::string GetStorageDirName() const override { return "AgentJobs"; }
  TQuilItemKind GetJobKind() const override { return TQuilItemKind::aiClient; }

protected:
  // FContentId belongs to a base class, so it can't stand in the initializer list and is set in
  // the body.
  explicit TSystemJobAction(std::string_view AContentId) { FContentId = AContentId; }
};
using TSystemJobActionClass = const TClassInfo&;

// The update text carries the moCrypted option in its serialization mapping; the flag beside it is
// mapped without it.
class TForceUpdateJobAction : public TSystemJobAction {
  QUIL_RECORD(TForceUpdateJobAction, TSystemJobAction, ObjectMapping{});
  QUIL_PROPERTY(bool, IsUpdateForced, false, Mapping{});
  // Update records as XML text.
  QUIL_PROPERTY(std::string, UpdatesXmlContent, {},
                SerializationMapping{"UpdatesXmlContent", {TMappingOption::moCrypted}});

public:
  static constexpr std::string_view CContentId = "{567EA7F2-88A5-4B79-800C-7D307FDDA1E9}";
  TForceUpdateJobAction() : TSystemJobAction(CContentId) {}
  QUIL_JOB_ACTION_OWN_FIELDS
};

class TAgentUninstallationJobAction : public TSystemJobAction {
  QUIL_RECORD(TAgentUninstallationJobAction, TSystemJobAction, ObjectMapping{});
  QUIL_PROPERTY(bool, RemoveClientDataAfterUninstall, false, Mapping{});

public:
  static constexpr std::string_view CContentId = "{E47312F4-ACFE-4D75-9822-4E35CE48D6A2}";
  TAgentUninstallationJobAction() : TSystemJobAction(CContentId) {}
  QUIL_JOB_ACTION_OWN_FIELDS
};

// Declares the flags once for the power actions below, which add no fields of their own.
class TMachinePowerJobAction : public TSystemJobAction {
  QUIL_RECORD(TMachinePowerJobAction, TSystemJobAction, ObjectMapping{});
  QUIL_PROPERTY(bool, ForcePowerAction, false, Mapping{});
  QUIL_PROPERTY(bool, IsPriorizedJob, false, Mapping{});

public:
  TMachinePowerJobAction() = default;
  QUIL_JOB_ACTION_OWN_FIELDS

protected:
  explicit TMachinePowerJobAction(std::string_view AContentId) : TSystemJobAction(AContentId) {}
};
using TMachinePowerJobActionClass = const TClassInfo&;

class TRebootMachineJobAction : public TMachinePowerJobAction {
  QUIL_RECORD(TRebootMachineJobAction, TMachinePowerJobAction, ObjectMapping{});

public:
  static constexpr std::string_view CContentId = "{8625E4DE-1DC9-4CA9-B1CE-4B6A3F419DB6}";
  TRebootMachineJobAction() : TMachinePowerJobAction(CContentId) {}
};

class TShutdownMachineJobAction : public TMachinePowerJobAction {
  QUIL_RECORD(TShutdownMachineJobAction, TMachinePowerJobAction, ObjectMapping{});

public:
  static constexpr std::string_view CContentId = "{ECF04294-6DB5-4E45-8BCC-83CC03297116}";
  TShutdownMachineJobAction() : TMachinePowerJobAction(CContentId) {}
};

class TLogoffUserJobAction : public TMachinePowerJobAction {
  QUIL_RECORD(TLogoffUserJobAction, TMachinePowerJobAction, ObjectMapping{});

public:
  static constexpr std::string_view CContentId = "{048E9D7F-C54C-4506-BA38-B5F41E1608CC}";
  TLogoffUserJobAction() : TMachinePowerJobAction(CContentId) {}
};

} // namespace quil
