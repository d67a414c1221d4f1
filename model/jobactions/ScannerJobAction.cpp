#include "model/jobactions/ScannerJobAction.h"

namespace quil {

namespace {
// Extension and folder lists: ignoring case, sorted, without duplicates.
void PrepareList(TStringList& AList) {
  AList.SetCaseSensitive(false);
  AList.SetDuplicates(TDuplicates::dupIgnore);
  AList.SetSorted(true);
}

// The text of ASource into ATarget without running ATarget's change handler.
void CopyListQuietly(TStringList& ATarget, const TStringList& ASource) {
  auto LHandler = ATarget.GetOnChange();
  ATarget.SetOnChange(nullptr);
  ATarget.SetText(ASource.GetText());
  ATarget.SetOnChange(std::move(LHandler));
}
} // namespace

void TScannerJobAction::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending()) DoChanged(this);
}

TFileScannerJobAction::TFileScannerJobAction() {
  FContentId = CContentId;
  PrepareList(FScannedFileExtensions);
  PrepareList(FDirectoryBlackList);
  for (const char* LExtension : {".dll", ".exe", ".jar", ".sys"}) FScannedFileExtensions.Add(LExtension);
  FDirectoryBlackList.Add("%WinDir%");
  WatchLists();
}

void TFileScannerJobAction::WatchLists() {
  auto LMarkEdited = [this](TStringList&) { SetAction(TElementAction::eaEdit); };
  FScannedFileExtensions.SetOnChange(LMarkEdited);
  FDirectoryBlackList.SetOnChange(LMarkEdited);
}

void TFileScannerJobAction::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TFileScannerJobAction*>(&ASource);
  if (!LSource || LSource == this) return;
  CopyListQuietly(FScannedFileExtensions, LSource->FScannedFileExtensions);
  CopyListQuietly(FDirectoryBlackList, LSource->FDirectoryBlackList);
  AssignDeclaredFields(*LSource);
}

bool TFileScannerJobAction::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* LOther = dynamic_cast<const TFileScannerJobAction*>(&AObj);
  return LOther && &LOther->ClassInfo() == &ClassInfo() && DeclaredFieldsEqual(*LOther) &&
         LOther->FScannedFileExtensions.GetText() == FScannedFileExtensions.GetText() &&
         LOther->FDirectoryBlackList.GetText() == FDirectoryBlackList.GetText();
}

TOfflineScannerFileScannerJobAction::TOfflineScannerFileScannerJobAction() {
  auto LHandler = FDirectoryBlackList.GetOnChange();
  FDirectoryBlackList.SetOnChange(nullptr);
  FDirectoryBlackList.Clear();
  FDirectoryBlackList.SetOnChange(std::move(LHandler));
}

TSoftwareScannerJobAction::TSoftwareScannerJobAction() { FContentId = CContentId; }

TAviraScannerJobAction::TAviraScannerJobAction() { FContentId = CContentId; }

QUIL_DEFINE_CLASSES(
    TScannerJobAction, TFileScannerJobAction, TOfflineScannerFileScannerJobAction,
    TSoftwareScannerJobAction, TAviraScannerJobAction);

} // namespace quil
