/*
 * Implements the sync task list, the repository items and the conversions between content types
 * and item kinds. The list owns its tasks and keeps the sum of their required disk space, which
 * Add, Insert and Remove rebuild after changing it. An update-location item derives its ID from
 * its version numbers and published flag, so their setters go through UpdateId. A process-wide
 * pointer gives access to the current sync monitor.
 */
#include "repositories/repomesh/SyncModel.h"

#include <atomic>

#include <fmt/format.h>

namespace quil {

// The list keeps ownership; the returned pointer is valid until the task is removed or replaced.
TSyncTask* TSyncTaskList::Get(std::size_t AIndex) const {
  if (AIndex >= FItems.size())
    throw EListError::CreateFmt("List index out of bounds ({})", AIndex);
  return FItems[AIndex].get();
}

TSyncTask& TSyncTaskList::Add(std::unique_ptr<TSyncTask> ATask) {
  if (!ATask)
    throw EArgumentNilException("ATask");
  // The reference is taken before the move, since ATask is empty afterwards; it stays valid when
  // the vector grows, because only the pointers move.
  TSyncTask& task = *ATask;
  FItems.push_back(std::move(ATask));
  Recompute();
  return task;
}

void TSyncTaskList::Insert(std::size_t AIndex, std::unique_ptr<TSyncTask> ATask) {
  if (!ATask)
    throw EArgumentNilException("ATask");
  // An index equal to the size is allowed and appends: with 3 tasks Insert takes 0 to 3, while Get
  // takes 0 to 2.
  if (AIndex > FItems.size())
    throw EListError::CreateFmt("List index out of bounds ({})", AIndex);
  FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(AIndex), std::move(ATask));
  Recompute();
}

// Compares addresses, not contents; a task that isn't in the list gives -1.
std::ptrdiff_t TSyncTaskList::IndexOf(const TSyncTask* ATask) const noexcept {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == ATask)
      return static_cast<std::ptrdiff_t>(i);
  return -1;
}

std::ptrdiff_t TSyncTaskList::Remove(const TSyncTask* ATask) {
  const auto index = IndexOf(ATask);
  if (index >= 0) {
    // Erasing destroys the task, so ATask must not be used after the call. An unknown task changes
    // nothing and returns -1.
    FItems.erase(FItems.begin() + index);
    Recompute();
  }
  return index;
}

void TSyncTaskList::Set(std::size_t AIndex, std::unique_ptr<TSyncTask> ATask) {
  if (!ATask)
    throw EArgumentNilException("ATask");
  if (AIndex >= FItems.size())
    throw EListError::CreateFmt("List index out of bounds ({})", AIndex);
  FItems[AIndex] = std::move(ATask);
}

// Adds up all tasks anew instead of adjusting the old sum, so an earlier difference can't carry
// over.
void TSyncTaskList::Recompute() noexcept {
  std::int64_t sum = 0;
  for (const auto& task : FItems)
    sum += task->GetRequiredDiskSpace();
  FRequiredDiskSpace = sum;
}

// A source of another type is ignored without an error.
void TTransferProgressItem::Assign(const TObject& ASource) {
  if (auto source = dynamic_cast<const TTransferProgressItem*>(&ASource))
    AssignDeclaredFields(*source);
}

namespace {
// Atomic, so threads can set and read the pointer without a data race. It doesn't own the monitor:
// whoever sets it must keep the object alive while others may use it.
std::atomic<TAbstractSyncMonitor*> GSyncServiceMonitor{nullptr};
}

TAbstractSyncMonitor* GetSyncServiceMonitor() noexcept {
  return GSyncServiceMonitor.load();
}
void SetSyncServiceMonitor(TAbstractSyncMonitor* AMonitor) noexcept {
  GSyncServiceMonitor.store(AMonitor);
}

// An unchanged value returns early, so the ID is rebuilt only when one of its parts really
// changes; the other three setters do the same.
void TUpdateLocationRepoItem::SetMajorVersion(std::int32_t AValue) {
  if (AValue == FMajorVersion)
    return;
  FMajorVersion = AValue;
  UpdateId();
}

void TUpdateLocationRepoItem::SetMinorVersion(std::int32_t AValue) {
  if (AValue == FMinorVersion)
    return;
  FMinorVersion = AValue;
  UpdateId();
}

void TUpdateLocationRepoItem::SetPatchLevel(std::int32_t AValue) {
  if (AValue == FPatchLevel)
    return;
  FPatchLevel = AValue;
  UpdateId();
}

void TUpdateLocationRepoItem::SetIsPublished(bool AValue) {
  if (AValue == FIsPublished)
    return;
  FIsPublished = AValue;
  UpdateId();
}

// Only patch level 0 gets a suffix: 7.2.0 becomes "7.2.0 (Full published)" or "7.2.0 (Full
// installed)", while 7.2.3 stays "7.2.3" whatever the flag says.
void TUpdateLocationRepoItem::UpdateId() {
  std::string id = fmt::format("{}.{}.{}", FMajorVersion, FMinorVersion, FPatchLevel);
  if (FPatchLevel == 0)
    id += FIsPublished ? " (Full published)" : " (Full installed)";
  SetID(id);
}

// The inherited part is assigned for any source; the fields of this class need a source of the
// same class.
void TUpdateLocationRepoItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TUpdateLocationRepoItem*>(&ASource))
    AssignDeclaredFields(*source);
}

// The status may be absent, hence the test; where there is one, it is marked as not updateable
// from the start.
TDistribFileRepoContainerItem::TDistribFileRepoContainerItem() {
  if (auto status = GetStatus())
    status->SetUpdateable(false);
}

void TDistribFileRepoContainerItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TDistribFileRepoContainerItem*>(&ASource)) {
    FLinkId = source->FLinkId;
    FContainerId = source->FContainerId;
  }
}

// Appends to AKinds without clearing it, so a caller can collect the kinds of several types. A
// type without kinds returns false and adds nothing.
bool ContentTypeToItemKinds(TDfrContentType AType, std::vector<TQuilItemKind>& AKinds) {
  switch (AType) {
  case TDfrContentType::ctClientCommands:
    AKinds.push_back(TQuilItemKind::aiCCScript);
    return true;
  case TDfrContentType::ctOSDeployment:
    AKinds.push_back(TQuilItemKind::aiOperatingSystem);
    AKinds.push_back(TQuilItemKind::aiBootImage);
    return true;
  default:
    return false;
  }
}

// Several kinds share one type, so a kind can't be recovered from its type; aiDriverPackage also
// leads to ctOSDeployment. On false AType keeps its old value.
bool ItemKindToContentType(TQuilItemKind AKind, TDfrContentType& AType) {
  switch (AKind) {
  case TQuilItemKind::aiCCScript:
    AType = TDfrContentType::ctClientCommands;
    return true;
  case TQuilItemKind::aiOperatingSystem:
  case TQuilItemKind::aiBootImage:
  case TQuilItemKind::aiDriverPackage:
    AType = TDfrContentType::ctOSDeployment;
    return true;
  default:
    return false;
  }
}

// Packs the whole set into one integer as bits.
std::int32_t ContentTypesToInteger(TDfrContentTypes ATypes) noexcept {
  return static_cast<std::int32_t>(ATypes.ToBits());
}

// Registration covers fewer classes than the definition below: the task-item classes and the load
// request and response are only defined.
QUIL_REGISTER_CLASSES(TSyncOperation, TSyncTask, TOSDSyncTask, TVulnerabilitySyncTask, TAviraSyncTask,
                      TTransferProgressItem, TVantriFileRepoItem, TUpdateLocationRepoItem, TOSDRepoItem,
                      TVulnerabilityRepoItem, TAviraRepoItem, TDistribFileRepoItemError, TDistribFileRepoContainerItem,
                      TManualSyncJob);

QUIL_DEFINE_CLASSES(TSyncOperation, TSyncTask, TOSDSyncTask, TVulnerabilitySyncTask, TAviraSyncTask, TOSDSyncTaskItem,
                    TVulnerabilitySyncTaskItem, TAviraSyncTaskItem, TTransferProgressItem, TVantriFileRepoItem,
                    TUpdateLocationRepoItem, TOSDRepoItem, TVulnerabilityRepoItem, TAviraRepoItem,
                    TDistribFileRepoItemError, TDistribFileRepoContainerItem, TManualSyncJob, TLoadFileReposRequest,
                    TLoadFileReposResponse);

} // namespace quil
