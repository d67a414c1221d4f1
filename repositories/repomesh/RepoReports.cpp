/*
 * Writes and reads the values of the repository-management requests and of the folder-list answer.
 * Each constructor sets FAction to its action name, Serialize lets the base class write first and
 * then adds the named values, and Deserialize reads them back under the same names in the same
 * order. A value that is missing becomes an empty text, zero or false instead of an error. The two
 * connection reports work on the record behind FRecord, which may belong to the caller.
 */
#include "repositories/repomesh/RepoReports.h"

#include <fmt/format.h>

#include "core/mapping/SerializerObjectMapper.h"

namespace quil {

std::string NotEnoughFreeSpaceOnShare(std::string_view AFree, std::string_view ANeeded) {
  return fmt::format("Not enough free space on share. \r\nFree space available \"{}\", but needed \"{}\".", AFree,
                     ANeeded);
}

namespace {
// A date that can't be read becomes 0.0, the same value a new record starts with; whatever the
// failed attempt left in the variable is ignored.
TDateTime GetDate(TSerializer& ASerializer, std::string_view ACaption) {
  TDateTime value = 0.0;
  return ASerializer.TryGetDateTime(ACaption, value) ? value : 0.0;
}
} // namespace

TReportClientConnectionErrorData_Request::TReportClientConnectionErrorData_Request() {
  FAction = CReportClientConnectionError;
}

void TReportClientConnectionErrorData_Request::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Serialize(ASerializer);
  ASerializer.AddString("FileRepoId", FRecord->GetFileRepoId());
  ASerializer.AddString("ClientId", FRecord->GetClientId());
  ASerializer.AddString("ErrorMsg", FRecord->GetErrorMsg());
  ASerializer.AddInteger("ErrorCode", FRecord->GetErrorCode());
  ASerializer.AddDateTime("ErrorDate", FRecord->GetErrorDate());
}

// Fills the record in place: after SetConnectionError these setters change the caller's object,
// not a copy.
void TReportClientConnectionErrorData_Request::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Deserialize(ASerializer);
  FRecord->SetFileRepoId(ASerializer.GetString("FileRepoId", ""));
  FRecord->SetClientId(ASerializer.GetString("ClientId", ""));
  FRecord->SetErrorMsg(ASerializer.GetString("ErrorMsg", ""));
  FRecord->SetErrorCode(ASerializer.GetInteger("ErrorCode", 0));
  FRecord->SetErrorDate(GetDate(ASerializer, "ErrorDate"));
}

TReportClientConnectionSuccessData_Request::TReportClientConnectionSuccessData_Request() {
  FAction = CReportClientConnectionSuccess;
}

void TReportClientConnectionSuccessData_Request::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Serialize(ASerializer);
  ASerializer.AddString("FileRepoId", FRecord->GetFileRepoId());
  ASerializer.AddString("ClientId", FRecord->GetClientId());
  ASerializer.AddDateTime("SuccessDate", FRecord->GetSuccessDate());
}

void TReportClientConnectionSuccessData_Request::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Deserialize(ASerializer);
  FRecord->SetFileRepoId(ASerializer.GetString("FileRepoId", ""));
  FRecord->SetClientId(ASerializer.GetString("ClientId", ""));
  FRecord->SetSuccessDate(GetDate(ASerializer, "SuccessDate"));
}

TActivateDistribFileRepoForContainer_Request::TActivateDistribFileRepoForContainer_Request() {
  FAction = CActivateDistribFileRepoForContainer;
}

void TActivateDistribFileRepoForContainer_Request::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Serialize(ASerializer);
  ASerializer.AddString("ContainerId", ContainerId);
  ASerializer.AddBoolean("CopyStructure", CopyStructure);
}

void TActivateDistribFileRepoForContainer_Request::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Deserialize(ASerializer);
  ContainerId = ASerializer.GetString("ContainerId", "");
  bool value = false;
  // True needs both a successful read and a true value, so a request without CopyStructure means
  // no copy.
  CopyStructure = ASerializer.TryGetBoolean("CopyStructure", value) && value;
}

TDeactivateDistribFileRepoForContainer_Request::TDeactivateDistribFileRepoForContainer_Request() {
  FAction = CDeactivateDistribFileRepoForContainer;
}

void TDeactivateDistribFileRepoForContainer_Request::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Serialize(ASerializer);
  ASerializer.AddString("ContainerId", ContainerId);
}

void TDeactivateDistribFileRepoForContainer_Request::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Deserialize(ASerializer);
  ContainerId = ASerializer.GetString("ContainerId", "");
}

TLoadRepoFoldersData_Answer::TLoadRepoFoldersData_Answer() {
  FAction = CLoadRepoFolders;
}

// Folders are written one after the other inside the FolderList object, and a folder whose write
// reports failure doesn't stop the rest.
void TLoadRepoFoldersData_Answer::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLAnswer::Serialize(ASerializer);
  ASerializer.BeginObjectWrite("FolderList");
  // The mapper logs its own failure.
  for (TFolderData* folder : FolderList)
    (void)TSerializerObjectMapper::WriteToSerializer(*folder, ASerializer);
  ASerializer.EndObjectWrite("FolderList");
}

void TLoadRepoFoldersData_Answer::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLAnswer::Deserialize(ASerializer);
  // Cleared before the look for FolderList, so an answer object used twice drops its old folders
  // even when the new data has no list.
  FolderList.Clear();
  // Nothing was opened in this case, so there is no matching EndObjectRead to call.
  if (!ASerializer.BeginObjectRead("FolderList"))
    return;
  auto iterator = ASerializer.GetIterator({});
  while (iterator->MoveNext()) {
    ASerializer.PrepareForIterator(*iterator);
    auto folder = std::make_unique<TFolderData>();
    const bool read = TSerializerObjectMapper::ReadFromSerializer(*folder, ASerializer);
    // When the flag is still set after the mapper has run, the element is closed here and the flag
    // reset before the next step. This happens for a folder that failed to read as well, so the
    // loop can go on with the following one.
    if (ASerializer.GetPreparedForIterator()) {
      ASerializer.SetPreparedForIterator(false);
      ASerializer.EndObjectRead({});
    }
    // A folder that failed is freed with its unique_ptr and left out; the answer then holds fewer
    // folders than were sent.
    if (read)
      FolderList.Add(std::move(folder));
  }
  ASerializer.EndObjectRead("FolderList");
}

QUIL_DEFINE_AND_REGISTER_CLASSES(TDistribFileRepoClientConnectionError, TDistribFileRepoClientConnectionSuccess);

} // namespace quil
