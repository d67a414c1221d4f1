/*
 * Turns changes below a configuration section into changes of the section itself. Lists announce
 * added and removed items, each added item gets its own handlers, and child records are subscribed
 * directly; the handlers lead to ConfigChanged, which marks the section edited and fires its
 * OnChanged. An update bracket holds these reports back and is handed down to items and children.
 * Registered lists and children are not owned and are recognised by their address.
 */
#include "datamodel/config/UlvexConfigQuilCustom.h"

#include "core/data/RecordLists.h"
#include "core/logging/UlvexLogger.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace quil {

TCustomQuilConfig::~TCustomQuilConfig() {
  // The subscriptions only hold on to the events' state, so lists and items that a concrete
  // section freed before us are not touched.
  FItemHandlers.clear();
  FConfigLists.clear();
  FChildConfigs.clear();
}

// The lock must not be exchanged between BeginRead and EndRead, because each looks at
// FSynchronizer anew.
void TCustomQuilConfig::BeginRead() const {
  if (FSynchronizer)
    FSynchronizer->BeginRead();
}

void TCustomQuilConfig::EndRead() const {
  if (FSynchronizer)
    FSynchronizer->EndRead();
}

bool TCustomQuilConfig::BeginWrite() const {
  if (!FSynchronizer)
    throw EInvalidOperation::CreateFmt("{} has no lock to write under", ClassName());
  return FSynchronizer->BeginWrite();
}

void TCustomQuilConfig::EndWrite() const {
  if (!FSynchronizer)
    throw EInvalidOperation::CreateFmt("{} has no lock to write under", ClassName());
  FSynchronizer->EndWrite();
}

void TCustomQuilConfig::RegisterChildConfig(TQuilData& AConfig) {
  if (std::any_of(FChildConfigs.begin(), FChildConfigs.end(),
                  [&](const TChildConfig& c) { return c.Config == &AConfig; }))
    return;
  auto& event = AConfig.GetOnChanged();
  TChildConfig child{&AConfig, {}, {}};
  // the child's change passes on with the child as sender, then the section reports its own
  child.PassedOn = event.Subscribe([this](TObject* ASender) { DoChanged(ASender); });
  child.Marked = event.Subscribe([this](TObject* ASender) { SingleConfigItemChanged(ASender); });
  FChildConfigs.push_back(std::move(child));
}

void TCustomQuilConfig::UnregisterChildConfig(const TQuilData& AConfig) {
  std::erase_if(FChildConfigs, [&](const TChildConfig& c) { return c.Config == &AConfig; });
}

void TCustomQuilConfig::RegisterConfigList(TObjectListBase& AList) {
  if (std::any_of(FConfigLists.begin(), FConfigLists.end(), [&](const TConfigList& l) { return l.List == &AList; }))
    return;
  // The casts to TQuilData in ItemsOfConfigChanged and ForEachListItem rely on this check.
  if (!AList.ItemClass().InheritsFrom(TQuilData::StaticClassInfo()))
    throw EArgumentException::CreateFmt("A configuration list holds data items, not {}", AList.ItemClass().Name());
  auto changed =
      AList.OnChanged().Subscribe([this](TObjectListBase& ASender, TObject* AItem, TCollectionChangedAction AAction) {
        ItemsOfConfigChanged(ASender, AItem, AAction);
      });
  FConfigLists.push_back({&AList, std::move(changed)});
}

// Two handlers sit on one event: during an update of the section ConfigChanged returns at once,
// while SingleConfigItemChanged still marks the section edited, so the edit is not lost.
void TCustomQuilConfig::SubscribeItem(TQuilData& AItem) {
  auto& event = AItem.GetOnChanged();
  TItemHandlers handlers;
  handlers.Changed = event.Subscribe([this](TObject* ASender) { ConfigChanged(ASender); });
  handlers.Marked = event.Subscribe([this](TObject* ASender) { SingleConfigItemChanged(ASender); });
  FItemHandlers.emplace(&AItem, std::move(handlers));
}

// Erases one entry, not all entries of the key, so an item that is also in another registered list
// keeps the handlers it got from there.
void TCustomQuilConfig::UnsubscribeItem(const TObject* AItem) {
  if (auto it = FItemHandlers.find(AItem); it != FItemHandlers.end())
    FItemHandlers.erase(it);
}

void TCustomQuilConfig::ItemsOfConfigChanged(TObjectListBase& ASender, TObject* AItem,
                                             TCollectionChangedAction AAction) {
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    SubscribeItem(*static_cast<TQuilData*>(AItem));
    ConfigChanged(&ASender);
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    UnsubscribeItem(AItem);
    ConfigChanged(&ASender);
    break;
  default:
    break;
  }
}

void TCustomQuilConfig::SingleConfigItemChanged(TObject*) {
  ForceAction(TElementAction::eaEdit);
  if (!IsUpdatePending())
    ConfigChanged(this);
}

void TCustomQuilConfig::ConfigChanged(TObject*) {
  if (IsUpdatePending())
    return;
  // SetAction would call ConfigChanged again and never end, hence ForceAction.
  ForceAction(TElementAction::eaEdit);
  DoChanged(this);
}

void TCustomQuilConfig::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending())
    ConfigChanged(this);
}

template <class F>
void TCustomQuilConfig::ForEachListItem(F&& AAction) {
  for (const auto& l : FConfigLists)
    for (std::size_t i = 0; i < l.List->Count(); ++i)
      AAction(*static_cast<TQuilData*>(l.List->ObjectAt(i)));
}

void TCustomQuilConfig::BeginUpdate() {
  inherited::BeginUpdate();
  ForEachListItem([](TQuilData& AItem) { AItem.BeginUpdate(); });
  for (const auto& c : FChildConfigs)
    c.Config->BeginUpdate();
}

// The section leaves its own update first. A change that an item or child reports while its
// bracket closes therefore finds the section ready to pass it on, unless the section still has an
// update pending.
void TCustomQuilConfig::EndUpdate() {
  inherited::EndUpdate();
  ForEachListItem([](TQuilData& AItem) { AItem.EndUpdate(); });
  for (const auto& c : FChildConfigs)
    c.Config->EndUpdate();
}

// The section comes last: a change event fired while the items and children are reset can mark it
// edited again, and that mark is then cleared at the end.
void TCustomQuilConfig::ResetAction() {
  for (const auto& l : FConfigLists)
    ResetListActions(*l.List);
  for (const auto& c : FChildConfigs)
    c.Config->ResetAction();
  inherited::ResetAction();
}

// Both bounds are included: with a minimum of 1 the value 1 passes, while 0 is logged and refused.
bool IsCountAcceptable(const TQuilData& ARecord, const char* AProperty, std::int64_t AValue, std::int64_t AMinimum,
                       std::int64_t AMaximum) {
  if (AValue >= AMinimum && AValue <= AMaximum)
    return true;
  UlvexLogger()->LogWarning("%s.%s: %d is refused, it must lie in %d to %d", ARecord.ClassName(), AProperty, AValue,
                            AMinimum, AMaximum);
  return false;
}

QUIL_DEFINE_CLASSES(TCustomQuilConfig);

} // namespace quil
