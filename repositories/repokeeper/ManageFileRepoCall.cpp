/*
 * Writes the requests, answers and file records of the repository call to a serializer and reads
 * them back. Each request or answer class first runs its base class and then handles its own
 * fields under fixed captions, so the writing and reading halves of a class must change together.
 * A repository listing nests: the structure answer passes the serializer to its TCCFileInfoList,
 * which passes it on to each TCCFileInfo. Missing single values fall back to defaults.
 * RegisterAllActions ties the request and answer pairs to the call.
 */
#include "repositories/repokeeper/ManageFileRepoCall.h"

namespace quil {

namespace {

// The value counts only when TryGetBoolean reports success, so anything left in the variable by a
// failed read is dropped and ADefault comes back.
bool ReadBoolean(TSerializer& ASerializer, std::string_view ACaption, bool ADefault) {
  bool value = ADefault;
  return ASerializer.TryGetBoolean(ACaption, value) ? value : ADefault;
}

// A missing list reads as empty.
void ReadStrings(TSerializer& ASerializer, std::string_view ACaption, TStringList& AList) {
  // The result is not passed on, so callers cannot tell from this call whether the list was
  // present.
  ASerializer.TryGetStrings(ACaption, AList);
}

} // namespace

// --- TCCFileInfo ------------------------------------------------------------------------------

void TCCFileInfo::Serialize(TSerializer& ASerializer) {
  // Deserialize looks for this same element name and these captions; renaming one here without the
  // other makes the field read back as its default.
  ASerializer.BeginObjectWrite("TCCFileInfo");
  ASerializer.AddString("FileName", FileName);
  ASerializer.AddString("RelativeFilePath", RelativeFilePath);
  ASerializer.AddInt64("FileSize", FileSize);
  ASerializer.AddDateTime("LastModified", LastModified);
  ASerializer.AddBoolean("IsDirectory", IsDirectory);
  ASerializer.EndObjectWrite("TCCFileInfo");
}

void TCCFileInfo::Deserialize(TSerializer& ASerializer) {
  // Leaves without EndObjectRead because no element was entered.
  if (!ASerializer.BeginObjectRead("TCCFileInfo"))
    return;
  FileName = ASerializer.GetString("FileName", "");
  RelativeFilePath = ASerializer.GetString("RelativeFilePath", "");
  // Reading through a local makes a missing size reset FileSize to 0 rather than keep the number
  // of an earlier read. The date below follows the same pattern.
  std::int64_t size = 0;
  FileSize = ASerializer.TryGetInt64("FileSize", size) ? size : 0;
  TDateTime date = 0.0;
  LastModified = ASerializer.TryGetDateTime("LastModified", date) ? date : 0.0;
  IsDirectory = ReadBoolean(ASerializer, "IsDirectory", false);
  ASerializer.EndObjectRead("TCCFileInfo");
}

bool TCCFileInfo::operator==(const TCCFileInfo& AOther) const {
  // Compares contents, where IndexOf compares addresses. The strings must match exactly, so
  // "a.txt" and "A.TXT" are different records.
  return FileName == AOther.FileName && RelativeFilePath == AOther.RelativeFilePath && FileSize == AOther.FileSize &&
         LastModified == AOther.LastModified && IsDirectory == AOther.IsDirectory;
}

// --- TCCFileInfoList --------------------------------------------------------------------------

void TCCFileInfoList::CheckIndex(int AIndex, bool AForInsert) const {
  // An insert may also name the position just past the end. With 3 records, reading accepts 0 to 2
  // and inserting 0 to 3; with an empty list the read limit is -1, so no index passes, while an
  // insert at 0 does.
  const int limit = AForInsert ? Count() : Count() - 1;
  if (AIndex < 0 || AIndex > limit)
    throw EListError::CreateFmt("List index out of bounds ({})", AIndex);
}

// Although const, this gives a changeable record: the list's constness does not reach through the
// stored pointers. The list stays the owner.
TCCFileInfo& TCCFileInfoList::Get(int AIndex) const {
  CheckIndex(AIndex, false);
  return *FItems[static_cast<std::size_t>(AIndex)];
}

// Refusing null here, in Insert and in Set is what lets Get and Serialize dereference entries
// without a check. Returns the index of the new record.
int TCCFileInfoList::Add(std::unique_ptr<TCCFileInfo> AItem) {
  if (!AItem)
    throw EArgumentNilException("item");
  FItems.push_back(std::move(AItem));
  return Count() - 1;
}

void TCCFileInfoList::Insert(int AIndex, std::unique_ptr<TCCFileInfo> AItem) {
  if (!AItem)
    throw EArgumentNilException("item");
  // A bad index raises after the record was handed over, so the record is destroyed with the
  // parameter and the caller does not get it back.
  CheckIndex(AIndex, true);
  FItems.insert(FItems.begin() + AIndex, std::move(AItem));
}

void TCCFileInfoList::Set(int AIndex, std::unique_ptr<TCCFileInfo> AItem) {
  if (!AItem)
    throw EArgumentNilException("item");
  CheckIndex(AIndex, false);
  // The assignment destroys the record that was at this index; references to it from Get end here.
  FItems[static_cast<std::size_t>(AIndex)] = std::move(AItem);
}

void TCCFileInfoList::Remove(int AIndex) {
  CheckIndex(AIndex, false);
  // Destroys the record and moves later ones down by one: after Remove(1) the former index 2 is 1.
  // A loop that removes while counting upwards would skip records.
  FItems.erase(FItems.begin() + AIndex);
}

int TCCFileInfoList::IndexOf(const TCCFileInfo* AItem) const noexcept {
  // Looks for the very same object, so a copy with equal fields gives -1. Null also gives -1,
  // since no entry is ever null.
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == AItem)
      return static_cast<int>(i);
  return -1;
}

void TCCFileInfoList::Serialize(TSerializer& ASerializer) {
  ASerializer.BeginObjectWrite("TCCFileInfoList");
  // Records are written in list order with no count or index, so their order in the element is
  // what Deserialize rebuilds.
  for (auto& item : FItems)
    item->Serialize(ASerializer);
  ASerializer.EndObjectWrite("TCCFileInfoList");
}

void TCCFileInfoList::Deserialize(TSerializer& ASerializer) {
  if (!ASerializer.BeginObjectRead("TCCFileInfoList"))
    return;
  // Cleared only after the element was found. Records obtained from Get before this point no
  // longer exist afterwards.
  FItems.clear();
  auto iterator = ASerializer.GetIterator("TCCFileInfo");
  while (iterator->MoveNext()) {
    // Must precede the record's Deserialize, which receives only the serializer and knows nothing
    // of the iterator's position.
    ASerializer.PrepareForIterator(*iterator);
    auto item = std::make_unique<TCCFileInfo>();
    item->Deserialize(ASerializer);
    // The record is added even when its own Deserialize returned early; it then holds the default
    // values.
    FItems.push_back(std::move(item));
  }
  ASerializer.EndObjectRead("TCCFileInfoList");
}

// --- requests ---------------------------------------------------------------------------------

TDownloadCCFilesData_Request::TDownloadCCFilesData_Request() {
  // The same constant names the buffer collection of this action, which keeps the request and its
  // registration in step.
  FAction = CDownloadCCFiles;
}

void TDownloadCCFilesData_Request::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Serialize(ASerializer);
  ASerializer.AddStrings("RelativeRepoPaths", &RelativeRepoPaths);
}

void TDownloadCCFilesData_Request::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Deserialize(ASerializer);
  ReadStrings(ASerializer, "RelativeRepoPaths", RelativeRepoPaths);
}

TUploadCCFilesData_Request::TUploadCCFilesData_Request() {
  FAction = CUploadCCFiles;
}

void TUploadCCFilesData_Request::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Serialize(ASerializer);
  // The two lists travel under separate captions, and their lengths are not compared here.
  ASerializer.AddStrings("AbsoluteSourceFilePaths", &AbsoluteSourceFilePaths);
  ASerializer.AddStrings("RelativeTargetDirs", &RelativeTargetDirs);
}

void TUploadCCFilesData_Request::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Deserialize(ASerializer);
  ReadStrings(ASerializer, "AbsoluteSourceFilePaths", AbsoluteSourceFilePaths);
  ReadStrings(ASerializer, "RelativeTargetDirs", RelativeTargetDirs);
}

void TCCSingleValueRequest::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Serialize(ASerializer);
  // The caption comes from the derived class, for example "NewDirectoryPath" for
  // CreateCCDirectory, so one implementation serves the five single-text requests.
  ASerializer.AddString(FName, Value);
}

void TCCSingleValueRequest::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Deserialize(ASerializer);
  // A missing text becomes empty and raises nothing, so the receiver sees the same value as for an
  // empty text that was sent.
  Value = ASerializer.GetString(FName, "");
}

TDeleteCCFilesData_Request::TDeleteCCFilesData_Request() {
  FAction = CDeleteCCFiles;
}

void TDeleteCCFilesData_Request::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Serialize(ASerializer);
  // The slot yields a reference and AddStrings takes a pointer, hence the "&*". The list behind it
  // may be the caller's own.
  ASerializer.AddStrings("RelativeFilePaths", &*RelativeFilePaths);
}

void TDeleteCCFilesData_Request::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Deserialize(ASerializer);
  // Reads into whatever list the slot currently points to; after SetRelativeFilePaths that is the
  // caller's list.
  ReadStrings(ASerializer, "RelativeFilePaths", *RelativeFilePaths);
}

TMoveCCFilesData_Request::TMoveCCFilesData_Request() {
  FAction = CMoveCCFiles;
}

void TMoveCCFilesData_Request::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Serialize(ASerializer);
  ASerializer.AddStrings("RelativeSourceFilePaths", &*RelativeSourceFilePaths);
  // One target path serves the whole list of sources, unlike the upload request, which carries a
  // list of targets.
  ASerializer.AddString("RelativeTargetPath", RelativeTargetPath);
}

void TMoveCCFilesData_Request::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Deserialize(ASerializer);
  ReadStrings(ASerializer, "RelativeSourceFilePaths", *RelativeSourceFilePaths);
  RelativeTargetPath = ASerializer.GetString("RelativeTargetPath", "");
}

TCCFilesExistData_Request::TCCFilesExistData_Request() {
  FAction = CCCFilesExist;
}

void TCCFilesExistData_Request::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Serialize(ASerializer);
  ASerializer.AddStrings("FilesToCheck", &FilesToCheck);
}

void TCCFilesExistData_Request::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Deserialize(ASerializer);
  ReadStrings(ASerializer, "FilesToCheck", FilesToCheck);
}

// --- answers ----------------------------------------------------------------------------------

TDownloadCCFilesData_Answer::TDownloadCCFilesData_Answer() {
  FAction = CDownloadCCFiles;
}

void TDownloadCCFilesData_Answer::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLAnswer::Serialize(ASerializer);
  // The found names stay in a list of the answer's own, while the skipped files may go to a list
  // the caller handed in.
  ASerializer.AddStrings("NamesOfFoundFiles", &NamesOfFoundFiles);
  ASerializer.AddStrings("SkippedFiles", &*SkippedFiles);
}

void TDownloadCCFilesData_Answer::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLAnswer::Deserialize(ASerializer);
  ReadStrings(ASerializer, "NamesOfFoundFiles", NamesOfFoundFiles);
  // To receive the skipped files directly, a caller must have called SetSkippedFiles before the
  // answer is read.
  ReadStrings(ASerializer, "SkippedFiles", *SkippedFiles);
}

void TCCSkippedFilesAnswer::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLAnswer::Serialize(ASerializer);
  // Shared by the delete and move answers, which differ only in their action name.
  ASerializer.AddStrings("SkippedFiles", &*SkippedFiles);
}

void TCCSkippedFilesAnswer::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLAnswer::Deserialize(ASerializer);
  ReadStrings(ASerializer, "SkippedFiles", *SkippedFiles);
}

TGetCCFileRepoStructureData_Answer::TGetCCFileRepoStructureData_Answer() {
  FAction = CGetCCFileRepoStructure;
}

void TGetCCFileRepoStructureData_Answer::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLAnswer::Serialize(ASerializer);
  // No caption is given here because the list writes its own "TCCFileInfoList" element.
  FileInfoList->Serialize(ASerializer);
}

void TGetCCFileRepoStructureData_Answer::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLAnswer::Deserialize(ASerializer);
  // With a caller's list in the slot, the listing replaces that list's records. If the element is
  // missing, the old records remain, so a list that is reused should be cleared first.
  FileInfoList->Deserialize(ASerializer);
}

TCCFilesExistData_Answer::TCCFilesExistData_Answer() {
  FAction = CCCFilesExist;
}

void TCCFilesExistData_Answer::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLAnswer::Serialize(ASerializer);
  ASerializer.AddBoolean("AllFilesExist", AllFilesExist);
  ASerializer.AddStrings("NotExistingFiles", &*NotExistingFiles);
}

void TCCFilesExistData_Answer::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLAnswer::Deserialize(ASerializer);
  // A missing flag reads as false, so an incomplete answer is never taken to mean that the files
  // exist.
  AllFilesExist = ReadBoolean(ASerializer, "AllFilesExist", false);
  ReadStrings(ASerializer, "NotExistingFiles", *NotExistingFiles);
}

// --- the call ---------------------------------------------------------------------------------

void TManageFileRepoCall::RegisterAllActions() {
  // A new action needs its name constant, its request and answer classes, a TCCBuffers alias and a
  // line here.
  RegisterActionBufferCollection(BufferCollectionClass<TDownloadCCFilesBuffer>());
  RegisterActionBufferCollection(BufferCollectionClass<TUploadCCFilesBuffer>());
  RegisterActionBufferCollection(BufferCollectionClass<TGetCCFileRepoStructureBuffer>());
  RegisterActionBufferCollection(BufferCollectionClass<TCreateCCDirectoryBuffer>());
  RegisterActionBufferCollection(BufferCollectionClass<TUploadCCDirectoryBuffer>());
  RegisterActionBufferCollection(BufferCollectionClass<TDownloadCCDirectoryBuffer>());
  RegisterActionBufferCollection(BufferCollectionClass<TDeleteCCFilesBuffer>());
  RegisterActionBufferCollection(BufferCollectionClass<TDeleteCCDirectoryBuffer>());
  RegisterActionBufferCollection(BufferCollectionClass<TMoveCCFilesBuffer>());
  RegisterActionBufferCollection(BufferCollectionClass<TCCFilesExistBuffer>());
}

// Names the three classes that carry QUIL_CLASS in the header; the request and answer classes
// carry none and are not listed.
QUIL_DEFINE_CLASSES(TCCFileInfo, TCCFileInfoList, TManageFileRepoCall);

} // namespace quil
