#pragma once
// What a start condition keeps across restarts of the agent, saved by the job pipeline per
// condition and matched to it again by the condition's ID.

#include <cstdint>
#include <optional>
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

// When an interval condition was last met: the local time, which is stored, and the instant
// it stands for, which is kept beside it in memory.
class TStartConditionOnStartIntervalStorage : public TStartConditionStorage {
  QUIL_RECORD(TStartConditionOnStartIntervalStorage, TStartConditionStorage, ObjectMapping{});
  QUIL_PROPERTY(TDateTime, LastRun, 0.0, Direct, AsDateTime, Mapping{});

public:
  using TStartConditionStorage::TStartConditionStorage;
  // LastRun with its instant (UTC milliseconds since 1899-12-30).
  void SetLastRunAt(TDateTime ALocal, std::int64_t AUtc) noexcept;
  // The instant of LastRun. A LastRun that came without one (read from a file, or set as a
  // local time alone) is taken once as its latest occurrence not after the clock's now: a run
  // lies in the past, and of a time the repeated hour shows twice the later one never ends
  // the interval early.
  std::int64_t GetLastRunUtc();
  // Carries the instant along.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Derives the instant of the LastRun just read.
  void AfterLoad() override;

private:
  // The LastRun that FLastRunUtc belongs to; none at first.
  std::optional<TDateTime> FLastRunUtcOf;
  std::int64_t FLastRunUtc = 0;
};

} // namespace quil
