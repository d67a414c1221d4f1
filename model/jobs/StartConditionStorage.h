#pragma once
// What a start condition keeps across restarts of the agent, saved by the job pipeline per
// condition and matched to it again by the condition's ID.

#include <string>

#include "core/data/QuilData.h"
#include "core/serialization/UlvexPersistenceSerializersAbstract.h"

namespace quil {

class TStartCondition;

class TStartConditionStorage : public TQuilData, public ISerializable {
  QUIL_RECORD(TStartConditionStorage, TQuilData, ObjectMapping{}, Implements<ISerializable>{});
  QUIL_PROPERTY(std::string, ConditionId, {}, Direct, Mapping{});

public:
  TStartConditionStorage() = default;
  // Takes the owner's ID as ConditionId when there is an owner.
  explicit TStartConditionStorage(TStartCondition* AOwner);

  // The condition that owns the storage; none for a storage read on its own.
  TStartCondition* GetOwner() const noexcept { return FOwner; }

  // Copies ConditionId only; the kinds copy their own value from a storage of their class.
  void Assign(const TObject& ASource) override;
  // Another storage with the same ConditionId, ignoring case.
  bool Equals(const TObject& AObj) const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Called by whoever has just filled the storage from a file.
  virtual void AfterLoad() {}
  // Through the serializer object mapper.
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;

private:
  TStartCondition* FOwner = nullptr;
};

// Whether the owning condition's job has run (for coNow: has been found due).
class TRunOnceConditionStorage : public TStartConditionStorage {
  QUIL_RECORD(TRunOnceConditionStorage, TStartConditionStorage, ObjectMapping{});
  QUIL_PROPERTY(bool, IsAlreadyRun, false, Direct, Mapping{});

public:
  using TStartConditionStorage::TStartConditionStorage;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // A condition that is not RunOnce runs again after every load.
  void AfterLoad() override;
};

// When an interval condition was last met.
class TStartConditionOnStartIntervalStorage : public TStartConditionStorage {
  QUIL_RECORD(TStartConditionOnStartIntervalStorage, TStartConditionStorage, ObjectMapping{});
  QUIL_PROPERTY(TDateTime, LastRun, 0.0, Direct, AsDateTime, Mapping{});

public:
  using TStartConditionStorage::TStartConditionStorage;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
