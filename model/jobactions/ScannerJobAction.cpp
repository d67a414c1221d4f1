/*
 * Sets up the scanner actions with their content IDs and defaults, and reports their edits. A
 * change to either list of a file scanner runs the handler from WatchLists, which calls SetAction,
 * which in turn notifies through DoChanged. Code that fills a list without meaning an edit must
 * keep that handler from running.
 */
#include "model/jobactions/ScannerJobAction.h"

namespace quil {

namespace {
// Extension and folder lists: ignoring case, sorted, without duplicates.
void PrepareList(TStringList& AList) {
  // Called while the lists are still empty, so the rules hold from the first Add: ".DLL" after
  // ".dll" leaves one entry.
  AList.SetCaseSensitive(false);
  AList.SetDuplicates(TDuplicates::dupIgnore);
  AList.SetSorted(true);
}

// The text of ASource into ATarget without running ATarget's change handler.
void CopyListQuietly(TStringList& ATarget, const TStringList& ASource) {
  // The handler would mark the target as edited, which a mere copy must not do. It is put back
  // afterwards so that later edits are noticed again.
  auto handler = ATarget.GetOnChange();
  ATarget.SetOnChange(nullptr);
  ATarget.SetText(ASource.GetText());
  ATarget.SetOnChange(std::move(handler));
}
} // namespace

void TScannerJobAction::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  // Comes after the inherited call, so listeners already see the new state.
  if (!IsUpdatePending())
    DoChanged(this);
}

TFileScannerJobAction::TFileScannerJobAction() {
  FContentId = CContentId;
  PrepareList(FScannedFileExtensions);
  PrepareList(FDirectoryBlackList);
  for (const char* extension : {".dll", ".exe", ".jar", ".sys"})
    FScannedFileExtensions.Add(extension);
  FDirectoryBlackList.Add("%WinDir%");
  // Must stay last: with the handlers set earlier, adding the defaults would mark a new action as
  // edited.
  WatchLists();
}

void TFileScannerJobAction::WatchLists() {
  auto markEdited = [this](TStringList&) { SetAction(TElementAction::eaEdit); };
  FScannedFileExtensions.SetOnChange(markEdited);
  FDirectoryBlackList.SetOnChange(markEdited);
}

void TFileScannerJobAction::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TFileScannerJobAction*>(&ASource);
  if (!source || source == this)
    return;
  CopyListQuietly(FScannedFileExtensions, source->FScannedFileExtensions);
  CopyListQuietly(FDirectoryBlackList, source->FDirectoryBlackList);
  AssignDeclaredFields(*source);
}

bool TFileScannerJobAction::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TFileScannerJobAction*>(&AObj);
  // The inherited comparison is left out, and the exact class must match: a file scanner never
  // equals its offline variant, even with identical settings.
  return other && &other->ClassInfo() == &ClassInfo() && DeclaredFieldsEqual(*other) &&
         other->FScannedFileExtensions.GetText() == FScannedFileExtensions.GetText() &&
         other->FDirectoryBlackList.GetText() == FDirectoryBlackList.GetText();
}

TOfflineScannerFileScannerJobAction::TOfflineScannerFileScannerJobAction() {
  // The base constructor has already added "%WinDir%" and set the handler, so the list is emptied
  // with the handler detached. The default extensions stay.
  auto handler = FDirectoryBlackList.GetOnChange();
  FDirectoryBlackList.SetOnChange(nullptr);
  FDirectoryBlackList.Clear();
  FDirectoryBlackList.SetOnChange(std::move(handler));
}

TSoftwareScannerJobAction::TSoftwareScannerJobAction() {
  FContentId = CContentId;
}

TAviraScannerJobAction::TAviraScannerJobAction() {
  FContentId = CContentId;
}

QUIL_DEFINE_CLASSES(TScannerJobAction, TFileScannerJobAction, TOfflineScannerFileScannerJobAction,
                    TSoftwareScannerJobAction, TAviraScannerJobAction);

} // namespace quil
