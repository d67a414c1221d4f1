/*
 * Declares the data that travels with one server call and pairs each action's request with its
 * answer. TCCBuffers creates such a pair and reports its action name, and TManageFileRepoCall
 * registers the pairs and gives typed access to the chosen one. A caller chooses an action, fills
 * the request, hands in its own lists where a class has a TListSlot, sends the call and then reads
 * the answer. Lists handed in are used in place and not copied, so they must outlive their use by
 * the request or answer.
 */
#pragma once
// The server call of the client-commands file repository: ten actions, their requests and
// answers, and the file-information records of a repository listing.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "agentruntime/xmlcalls/ServerCommandXMLCall.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

// Set by the constructor of TManageFileRepoCall, so it is the same for all ten actions; the action
// name tells them apart.
inline constexpr std::string_view CManageFileRepoFunctionCode = "{C45387D3-A6B5-4827-9C4A-A0A869186C1A}";

// One entry of a repository listing, either a file or a directory. It holds plain values and
// refers to no other record, so entries can be moved or removed independently.
class TCCFileInfo : public TObject, public ISerializable {
  QUIL_CLASS(TCCFileInfo, TObject);

public:
  std::string FileName;
  std::string RelativeFilePath;
  // 64 bits wide, so sizes above 2,147,483,647 bytes fit. A size missing from the answer also
  // reads as 0.
  std::int64_t FileSize = 0;
  // 0.0 is also what Deserialize stores when the date is missing.
  TDateTime LastModified = 0.0;
  bool IsDirectory = false;

  // A missing "TCCFileInfo" element leaves the record as it is.
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  bool operator==(const TCCFileInfo& AOther) const;
};

// An ordered list that owns its records. Add, Insert and Set take ownership and raise
// EArgumentNilException for null, so an entry always points to a record.
class TCCFileInfoList : public TObject, public ISerializable {
  QUIL_CLASS(TCCFileInfoList, TObject);

public:
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // EListError for an index out of range.
  TCCFileInfo& Get(int AIndex) const;
  int Add(std::unique_ptr<TCCFileInfo> AItem);
  void Insert(int AIndex, std::unique_ptr<TCCFileInfo> AItem);
  // Replaces an existing entry and cannot append: index Count() raises, where Insert accepts it.
  void Set(int AIndex, std::unique_ptr<TCCFileInfo> AItem);
  void Remove(int AIndex);
  // -1 when the record is not in the list.
  int IndexOf(const TCCFileInfo* AItem) const noexcept;
  // Destroys the records too, so pointers and references to them must not be used afterwards.
  void Clear() noexcept { FItems.clear(); }

  // A missing "TCCFileInfoList" element leaves the list as it is; otherwise it is replaced.
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;

private:
  // Raises EListError when the index does not fit; AForInsert additionally allows the index equal
  // to Count().
  void CheckIndex(int AIndex, bool AForInsert) const;
  // Holding pointers keeps each record at a fixed address while the vector grows or shifts, so a
  // reference from Get survives Add and Insert. It ends when its record is replaced, removed or
  // cleared.
  std::vector<std::unique_ptr<TCCFileInfo>> FItems;
};

// A list the object owns until a caller hands in one of its own, which the caller keeps.
template <class TList>
class TListSlot {
public:
  // Both operators are const yet give a changeable list, because the slot's constness covers the
  // pointer and not the list behind it.
  TList& operator*() const noexcept { return *FList; }
  TList* operator->() const noexcept { return FList; }
  void Replace(TList* AList) {
    // Checked before anything changes, so a refused null leaves the slot with the list it had.
    if (AList == nullptr)
      throw EArgumentNilException("list");
    // Frees the slot's own list together with its contents; nothing is carried over to the new
    // one. On a second Replace this pointer is already empty, so the caller's earlier list is let
    // go without being deleted.
    FOwned.reset();
    FList = AList;
  }

private:
  std::unique_ptr<TList> FOwned = std::make_unique<TList>();
  // Must stay declared after FOwned: members are initialised in declaration order, and this one
  // reads the pointer FOwned has just received.
  TList* FList = FOwned.get();
};

// --- requests ---------------------------------------------------------------------------------

class TDownloadCCFilesData_Request final : public TServerCommandXMLRequest {
public:
  TDownloadCCFilesData_Request();
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  // A plain member, not a slot, so callers copy their paths in and may drop their own list before
  // sending.
  TStringList RelativeRepoPaths;
};

class TUploadCCFilesData_Request final : public TServerCommandXMLRequest {
public:
  TUploadCCFilesData_Request();
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  TStringList AbsoluteSourceFilePaths;
  TStringList RelativeTargetDirs;
};

// The requests that carry one text.
class TCCSingleValueRequest : public TServerCommandXMLRequest {
public:
  // AName is the caption under which the text is written and read. FAction belongs to the base
  // class and so can only be set in the body.
  TCCSingleValueRequest(std::string AAction, std::string AName) : FName(std::move(AName)) {
    FAction = std::move(AAction);
  }
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  std::string Value;

private:
  // Private and without a setter, so the caption cannot change between writing and reading.
  std::string FName;
};

class TGetCCFileRepoStructureData_Request final : public TCCSingleValueRequest {
public:
  // The action is spelled out because the name constants are declared further down. The text must
  // equal CGetCCFileRepoStructure, which the buffer collection reports for this request; the same
  // goes for the other single-text requests and the plain answers.
  TGetCCFileRepoStructureData_Request() : TCCSingleValueRequest("GetCCFileRepoStructure", "RelativeStartDir") {}
};
class TCreateCCDirectoryData_Request final : public TCCSingleValueRequest {
public:
  TCreateCCDirectoryData_Request() : TCCSingleValueRequest("CreateCCDirectory", "NewDirectoryPath") {}
};
class TUploadCCDirectoryData_Request final : public TCCSingleValueRequest {
public:
  TUploadCCDirectoryData_Request() : TCCSingleValueRequest("UploadCCDirectory", "RelativeTargetDirectory") {}
};
class TDownloadCCDirectoryData_Request final : public TCCSingleValueRequest {
public:
  TDownloadCCDirectoryData_Request() : TCCSingleValueRequest("DownloadCCDirectory", "RelativeRepoPath") {}
};
class TDeleteCCDirectoryData_Request final : public TCCSingleValueRequest {
public:
  TDeleteCCDirectoryData_Request() : TCCSingleValueRequest("DeleteCCDirectory", "RelativeRepoPath") {}
};

class TDeleteCCFilesData_Request final : public TServerCommandXMLRequest {
public:
  TDeleteCCFilesData_Request();
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  // Uses the caller's list in place of the request's own. Changes the caller makes to it before
  // sending are sent too, and the list must live until then.
  void SetRelativeFilePaths(TStringList* AList) { RelativeFilePaths.Replace(AList); }
  TListSlot<TStringList> RelativeFilePaths;
};

class TMoveCCFilesData_Request final : public TServerCommandXMLRequest {
public:
  TMoveCCFilesData_Request();
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  // Paths already placed in the request's own list are lost here, so hand in the list first and
  // then add to it.
  void SetRelativeSourceFilePaths(TStringList* AList) { RelativeSourceFilePaths.Replace(AList); }
  TListSlot<TStringList> RelativeSourceFilePaths;
  std::string RelativeTargetPath;
};

class TCCFilesExistData_Request final : public TServerCommandXMLRequest {
public:
  TCCFilesExistData_Request();
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  TStringList FilesToCheck;
};

// --- answers ----------------------------------------------------------------------------------

class TCCPlainAnswer : public TServerCommandXMLAnswer {
public:
  // Adds no fields and keeps the base class's serialization, so these answers tell no more than
  // any server command answer does.
  explicit TCCPlainAnswer(std::string AAction) { FAction = std::move(AAction); }
};
class TUploadCCFilesData_Answer final : public TCCPlainAnswer {
public:
  // Brings back no list of skipped files, unlike the download, delete and move answers.
  TUploadCCFilesData_Answer() : TCCPlainAnswer("UploadCCFiles") {}
};
class TCreateCCDirectoryData_Answer final : public TCCPlainAnswer {
public:
  TCreateCCDirectoryData_Answer() : TCCPlainAnswer("CreateCCDirectory") {}
};
class TUploadCCDirectoryData_Answer final : public TCCPlainAnswer {
public:
  TUploadCCDirectoryData_Answer() : TCCPlainAnswer("UploadCCDirectory") {}
};
class TDownloadCCDirectoryData_Answer final : public TCCPlainAnswer {
public:
  // Like the upload answer it names no files; only the answer for single files lists found and
  // skipped ones.
  TDownloadCCDirectoryData_Answer() : TCCPlainAnswer("DownloadCCDirectory") {}
};
class TDeleteCCDirectoryData_Answer final : public TCCPlainAnswer {
public:
  TDeleteCCDirectoryData_Answer() : TCCPlainAnswer("DeleteCCDirectory") {}
};

class TDownloadCCFilesData_Answer final : public TServerCommandXMLAnswer {
public:
  TDownloadCCFilesData_Answer();
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  // Call this before the answer is read. Afterwards it would free the list that was just filled
  // and leave the caller's list without the result.
  void SetSkippedFiles(TStringList* AList) { SkippedFiles.Replace(AList); }
  // Owned by the answer. TDownloadCCFilesSaver keeps only a pointer to such a list, so the answer
  // must outlive the saver.
  TStringList NamesOfFoundFiles;
  TListSlot<TStringList> SkippedFiles;
};

// The answers that bring back the list of skipped files.
class TCCSkippedFilesAnswer : public TServerCommandXMLAnswer {
public:
  explicit TCCSkippedFilesAnswer(std::string AAction) { FAction = std::move(AAction); }
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  // The same order applies as for the download answer: hand in the list first, then let the answer
  // be read.
  void SetSkippedFiles(TStringList* AList) { SkippedFiles.Replace(AList); }
  TListSlot<TStringList> SkippedFiles;
};
class TDeleteCCFilesData_Answer final : public TCCSkippedFilesAnswer {
public:
  TDeleteCCFilesData_Answer() : TCCSkippedFilesAnswer("DeleteCCFiles") {}
};
class TMoveCCFilesData_Answer final : public TCCSkippedFilesAnswer {
public:
  TMoveCCFilesData_Answer() : TCCSkippedFilesAnswer("MoveCCFiles") {}
};

class TGetCCFileRepoStructureData_Answer final : public TServerCommandXMLAnswer {
public:
  TGetCCFileRepoStructureData_Answer();
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  // The caller's list is filled in place and owns the records, so the listing outlives the call
  // without being copied.
  void SetFileInfoList(TCCFileInfoList* AList) { FileInfoList.Replace(AList); }
  TListSlot<TCCFileInfoList> FileInfoList;
};

class TCCFilesExistData_Answer final : public TServerCommandXMLAnswer {
public:
  TCCFilesExistData_Answer();
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  void SetNotExistingFiles(TStringList* AList) { NotExistingFiles.Replace(AList); }
  // Starts as false and also reads as false when missing, so true appears only when the answer
  // says so.
  bool AllFilesExist = false;
  TListSlot<TStringList> NotExistingFiles;
};

// --- buffer collections and the call ------------------------------------------------------------

template <class TRequestClass, class TAnswerClass, const char* AAction>
class TCCBuffers : public TBaseBufferCollection {
public:
  // Creates the matching pair at once, so a request and its answer cannot come from different
  // actions as long as the alias names the right classes.
  TCCBuffers() {
    FRequest = std::make_unique<TRequestClass>();
    FAnswer = std::make_unique<TAnswerClass>();
  }
  // Static, so the action name is available without creating a request and an answer.
  static std::string GetAction() { return AAction; }
};

// These are arrays and not string literals because a literal cannot be a template argument. Being
// inline, each has one address in the whole program, so a TCCBuffers alias is the same type
// wherever it is used.
inline constexpr char CDownloadCCFiles[] = "DownloadCCFiles";
inline constexpr char CUploadCCFiles[] = "UploadCCFiles";
inline constexpr char CGetCCFileRepoStructure[] = "GetCCFileRepoStructure";
inline constexpr char CCreateCCDirectory[] = "CreateCCDirectory";
inline constexpr char CUploadCCDirectory[] = "UploadCCDirectory";
inline constexpr char CDownloadCCDirectory[] = "DownloadCCDirectory";
inline constexpr char CDeleteCCFiles[] = "DeleteCCFiles";
inline constexpr char CDeleteCCDirectory[] = "DeleteCCDirectory";
inline constexpr char CMoveCCFiles[] = "MoveCCFiles";
inline constexpr char CCCFilesExist[] = "CCFilesExist";

using TDownloadCCFilesBuffer = TCCBuffers<TDownloadCCFilesData_Request, TDownloadCCFilesData_Answer, CDownloadCCFiles>;
using TUploadCCFilesBuffer = TCCBuffers<TUploadCCFilesData_Request, TUploadCCFilesData_Answer, CUploadCCFiles>;
using TGetCCFileRepoStructureBuffer =
    TCCBuffers<TGetCCFileRepoStructureData_Request, TGetCCFileRepoStructureData_Answer, CGetCCFileRepoStructure>;
using TCreateCCDirectoryBuffer =
    TCCBuffers<TCreateCCDirectoryData_Request, TCreateCCDirectoryData_Answer, CCreateCCDirectory>;
using TUploadCCDirectoryBuffer =
    TCCBuffers<TUploadCCDirectoryData_Request, TUploadCCDirectoryData_Answer, CUploadCCDirectory>;
using TDownloadCCDirectoryBuffer =
    TCCBuffers<TDownloadCCDirectoryData_Request, TDownloadCCDirectoryData_Answer, CDownloadCCDirectory>;
using TDeleteCCFilesBuffer = TCCBuffers<TDeleteCCFilesData_Request, TDeleteCCFilesData_Answer, CDeleteCCFiles>;
using TDeleteCCDirectoryBuffer =
    TCCBuffers<TDeleteCCDirectoryData_Request, TDeleteCCDirectoryData_Answer, CDeleteCCDirectory>;
using TMoveCCFilesBuffer = TCCBuffers<TMoveCCFilesData_Request, TMoveCCFilesData_Answer, CMoveCCFiles>;
using TCCFilesExistBuffer = TCCBuffers<TCCFilesExistData_Request, TCCFilesExistData_Answer, CCCFilesExist>;

// One call object carries one chosen action at a time; Request and Answer reach the pair that
// belongs to it.
class TManageFileRepoCall : public TServerCommandXMLCall {
  QUIL_CLASS(TManageFileRepoCall, TServerCommandXMLCall);

public:
  TManageFileRepoCall() { SetFunctionCode(std::string(CManageFileRepoFunctionCode)); }
  // The request and answer of the chosen action, as their own classes.
  template <class T>
  T& Request() const {
    // Casting to a reference raises std::bad_cast when T is not the chosen action's class: with
    // DeleteCCFiles chosen, asking for TMoveCCFilesData_Request raises. Choose the action before
    // calling this.
    return dynamic_cast<T&>(*GetRequest());
  }
  template <class T>
  T& Answer() const {
    // Follows the same rule as Request. The reference points into the call, so copy out what is
    // needed before the call object goes.
    return dynamic_cast<T&>(*GetAnswer());
  }

protected:
  void RegisterAllActions() override;
};

} // namespace quil
