#pragma once
// The base of every configuration section: a data item with the shared reader/writer lock of
// its configuration root, child configurations and configuration lists whose changes count
// as changes of the section, and an update bracket that reaches into both.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/data/QuilData.h"
#include "core/data/RecordLists.h"
#include "platform/rtl/ReadWriteSync.h"

namespace quil {

class TCustomQuilConfig : public TQuilData {
  QUIL_RECORD(TCustomQuilConfig, TQuilData);

public:
  TCustomQuilConfig() = default;
  // Detaches from the registered lists; children belong to the concrete section.
  ~TCustomQuilConfig() override;

  // The lock of the configuration root; none until the root hands it over.
  const std::shared_ptr<IReadWriteSync>& GetSynchronizer() const noexcept { return FSynchronizer; }
  void SetSynchronizer(std::shared_ptr<IReadWriteSync> AValue) noexcept { FSynchronizer = std::move(AValue); }

  // Without a lock these do nothing.
  void BeginRead() const;
  void EndRead() const;
  // A section without a lock raises EInvalidOperation.
  bool BeginWrite() const;
  void EndWrite() const;

  // A nested record whose changes are changes of the section; registered once, not owned.
  void RegisterChildConfig(TQuilData& AConfig);
  // For a child that is about to go away.
  void UnregisterChildConfig(const TQuilData& AConfig);
  // A list of data items whose additions, removals and item edits are changes of the
  // section; registered once, not owned. Register it while it is empty: items already in it
  // get no handlers.
  void RegisterConfigList(TObjectListBase& AList);

  // Marks the section edited (also during an update) and, unless an update is pending,
  // reports the change.
  void SingleConfigItemChanged(TObject* ASender);

  // Follows the edit-state rule, then ends at eaEdit unless an update is pending.
  void SetAction(TElementAction AValue) override;
  // Also brackets every item of the registered lists and every child configuration.
  void BeginUpdate() override;
  void EndUpdate() override;
  // Deletes the items marked deleted from the registered lists (last to first), resets the
  // other items and the children, then the section itself.
  void ResetAction() override;

  virtual void ItemsOfConfigChanged(TObjectListBase& ASender, TObject* AItem, TCollectionChangedAction AAction);
  // Unless an update is pending: marks the section edited and fires its OnChanged with the
  // section as sender.
  virtual void ConfigChanged(TObject* ASender);
  // Called by the configuration root after all sections were loaded.
  virtual void AfterLoad() {}
  // Called on each section of a copy that is about to be written to the database.
  virtual void PrepareForDatabaseStorage() {}
  // Called by the configuration root with the corresponding section of another root.
  virtual void TriggerChangedEvent(TCustomQuilConfig& /*AConfig*/) {}

private:
  struct TConfigList {
    TObjectListBase* List;
    TSubscription Changed;
  };
  struct TChildConfig {
    TQuilData* Config;
    TSubscription PassedOn;
    TSubscription Marked;
  };
  struct TItemHandlers {
    TSubscription Changed;
    TSubscription Marked;
  };

  void SubscribeItem(TQuilData& AItem);
  void UnsubscribeItem(const TObject* AItem);
  template <class F>
  void ForEachListItem(F&& AAction);

  std::shared_ptr<IReadWriteSync> FSynchronizer;
  std::vector<TConfigList> FConfigLists;
  std::vector<TChildConfig> FChildConfigs;
  // Handlers on the items of the registered lists, by item (an item in two lists has two).
  std::unordered_multimap<const TObject*, TItemHandlers> FItemHandlers;
};

// Whether a count read from a file or given by a caller lies in AMinimum to AMaximum; another
// one is logged as refused, and the setter keeps the value it has.
bool IsCountAcceptable(const TQuilData& ARecord, const char* AProperty, std::int64_t AValue, std::int64_t AMinimum,
                       std::int64_t AMaximum = INT64_MAX);

// The setter of a count: compare, check the range, store, mark edited.
template <class TRecord, class TCount>
void SetCheckedCount(TRecord& ARecord, TCount& AField, TCount AValue, const char* AName, std::int64_t AMinimum,
                     std::int64_t AMaximum = INT64_MAX) {
  if (AValue == AField || !IsCountAcceptable(ARecord, AName, AValue, AMinimum, AMaximum))
    return;
  AField = AValue;
  ARecord.SetAction(TElementAction::eaEdit);
}

// The source of an Assign when it is of the target's class and not the target itself.
template <class T>
const T* OtherOfClass(const T& ATarget, const TObject& ASource) {
  auto source = dynamic_cast<const T*>(&ASource);
  return source != &ATarget ? source : nullptr;
}

} // namespace quil
