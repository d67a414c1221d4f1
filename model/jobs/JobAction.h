#pragma once
// The base of every job action: what a job does.

#include <string>

#include "core/data/QuilData.h"

namespace quil {

class TJobAction : public TQuilData {
  QUIL_RECORD(TJobAction, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(std::string, JobExecId, {}, Direct, Mapping{});
  QUIL_PROPERTY(bool, CanRunParallel, false, Mapping{});
  QUIL_PROPERTY(std::string, ContentId, {}, Mapping{});

public:
  // The owning job's ID, kept equal to it by the job; not persisted.
  const std::string& GetJobId() const noexcept { return FJobId; }
  void SetJobId(const std::string& AValue) { FJobId = AValue; }

  // Nothing to do.
  virtual bool IsEmpty() const { return false; }
  // The folder below the job pipeline's storage root: the class name without its first letter.
  virtual std::string GetStorageDirName() const;
  // The item kind of jobs that carry this action.
  virtual TQuilItemKind GetJobKind() const { return TQuilItemKind::aiNone; }

  // JobExecId is taken only when the source has one.
  void Assign(const TObject& ASource) override;
  // Another action for the same content, ignoring case.
  bool Equals(const TObject& AObj) const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  std::string FJobId;
};

} // namespace quil
