#pragma once
// A job: one action, the start conditions that decide when it runs, and its scheduling data.

#include <cstdint>
#include <memory>
#include <string>

#include "core/data/QuilData.h"
#include "core/serialization/UlvexPersistenceSerializersAbstract.h"
#include "model/jobs/JobAction.h"
#include "model/jobs/JobManagement.h"
#include "model/jobs/StartConditionFacade.h"

namespace quil {

class TSystemRunInfo;

// NextExecution before the pipeline has computed it.
inline constexpr TDateTime CNextExecutionNotComputed = -1.0;

class TJob : public TQuilData, public ISerializable {
  QUIL_RECORD(TJob, TQuilData, ObjectMapping{}, MappedTableName{"SYS_Jobs"}, Implements<ISerializable>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"Id", {dmoKeyField}}, Mapping{"Id"});
  QUIL_PROPERTY(std::string, ContainerId, {}, Direct, DatabaseMapping{"ContainerId", {dmoSetNullIfEmpty}}, Mapping{});
  QUIL_OBJECT(TStartConditionFacade, Condition, (this), Mapping{"Conditions"});
  QUIL_PROPERTY_ACCESSORS(std::string, ConditionCheckSum, Mapping{});
  QUIL_OWNED_VIA(TJobAction, JobAction, GetJobAction, SetJobAction, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ContentId, Mapping{});
  QUIL_PROPERTY(TDateTime, NextExecution, CNextExecutionNotComputed, Direct, AsDateTime, SerializationMapping{});
  QUIL_PROPERTY(bool, IsManualJob, false, Direct, Mapping{});
  QUIL_PROPERTY_ACCESSORS(bool, CanRunParallel, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, Priority, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, ContainerPriority, 0, Direct, Mapping{},
                DatabaseMapping{"ContainerPriority", {dmoReadIfAvailable}});
  QUIL_PROPERTY(bool, RequireRegisterClient, true, Direct);
  QUIL_PROPERTY(std::int32_t, ImageIndex, 0, Direct);
  QUIL_PROPERTY(TJobOrigin, Origin, TJobOrigin::joPushed, Direct, Mapping{});
  QUIL_PROPERTY(TQuilItemKind, JobKind, TQuilItemKind::aiHDQuery, Direct, Mapping{});
  QUIL_PROPERTY(TJobState, State, TJobState::jsWaiting, Direct);
  QUIL_PROPERTY(std::string, ServerId, {}, Direct, Mapping{});
  QUIL_PROPERTY(TDateTime, CreationDate, 0.0, Direct, AsDateTime, Mapping{});
  QUIL_PROPERTY(std::int32_t, QueuePosition, -1, Direct, SerializationMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, JobExecId, DatabaseMapping{"JobExecId", {dmoReadIfAvailable}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, DatabaseMapping{"TemplateId", {dmoReadIfAvailable}});

public:
  TJob();
  ~TJob() override;

  TJobAction* GetJobAction() const noexcept { return FJobAction.get(); }
  // Takes the action over and frees the one it replaces; the job's ID becomes the action's
  // JobId. Setting the action does not mark the job edited; later changes of the action do.
  virtual void SetJobAction(std::unique_ptr<TJobAction> AValue);
  // Hands the action to the caller.
  std::unique_ptr<TJobAction> ExtractJobAction();

  void SetID(const std::string& AValue) override;
  std::string GetConditionCheckSum() const { return FCondition.GetConditionCheckSum(); }
  void SetConditionCheckSum(const std::string& AValue) { FCondition.SetConditionCheckSum(AValue); }
  // Empty or false without action; writing another value without action raises
  // EArgumentNilException.
  std::string GetContentId() const { return FJobAction ? FJobAction->GetContentId() : std::string(); }
  void SetContentId(const std::string& AValue);
  bool GetCanRunParallel() const noexcept { return FJobAction && FJobAction->GetCanRunParallel(); }
  void SetCanRunParallel(bool AValue);
  // Empty without action; writing without action is ignored.
  std::string GetJobExecId() const { return FJobAction ? FJobAction->GetJobExecId() : std::string(); }
  void SetJobExecId(const std::string& AValue);

  // The template that holds the job; not owned. A new owner after another marks eaMove.
  TObject* GetOwnerTemplate() const noexcept { return FOwnerTemplate; }
  void SetOwnerTemplate(TObject* AValue);
  // Handed to every start condition; not owned.
  TSystemRunInfo* GetSystemRunInfo() const noexcept { return FSystemRunInfo; }
  void SetSystemRunInfo(TSystemRunInfo* AValue);
  // Prepares the start conditions; the pipeline calls it when it takes the job in.
  void Init();

  void BeginUpdate() override;
  void EndUpdate() override;
  void ResetAction() override;
  // ImageIndex and ContainerPriority stay as they were.
  void Assign(const TObject& ASource) override;
  // The persisted state, conditions and action included.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Through the serializer object mapper.
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;

private:
  std::unique_ptr<TJobAction> FJobAction;
  TObject* FOwnerTemplate = nullptr;
  TSystemRunInfo* FSystemRunInfo = nullptr;
  TSubscription FConditionSubscription;
  TSubscription FActionSubscription;
};

} // namespace quil
