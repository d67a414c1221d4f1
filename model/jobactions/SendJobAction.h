/*
 * Keeps the template in two forms, a mapped ID and a plain pointer to the object, next to the
 * clients it goes to. SetTemplate changes the pointer and leaves the ID as it is.
 */
#pragma once
// Sends a job template to clients.

#include <string>

#include "core/serialization/ObjectMapperAttributes.h"
#include "model/jobs/JobAction.h"
#include "model/jobs/Template.h"

namespace quil {

class TSendJobAction : public TJobAction {
  QUIL_RECORD(TSendJobAction, TJobAction, ObjectMapping{});
  QUIL_PROPERTY(std::string, TemplateId, {}, Mapping{});
  QUIL_PROPERTY(bool, IsRetryJob, false, Mapping{});
  QUIL_PROPERTY(TDateTime, EnqueueDateTime, 0.0, AsDateTime, Mapping{});
  QUIL_PROPERTY(TQUILItemKinds, JobKinds, {}, Mapping{});
  QUIL_OBJECT(TStringList, ClientIds, (), Mapping{});
  QUIL_OBJECT(TStringList, AffectedClientJobIds, (), Mapping{});

public:
  // Not owned.
  TTemplate* GetTemplate() const noexcept { return FTemplate; }
  void SetTemplate(TTemplate* AValue);

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  // Unmapped and null until SetTemplate or Assign provides it; copies share the same template,
  // which must outlive their use of it.
  TTemplate* FTemplate = nullptr;
};

} // namespace quil
