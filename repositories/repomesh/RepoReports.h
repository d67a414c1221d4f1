/*
 * Pairs a request with an answer for each action of the repository-management call. TRepoBuffers
 * builds both objects; an action without values on one side uses the plain request or answer
 * there, which gets its action name from the template argument. Classes with values set the same
 * name in their own constructor. The two connection reports hold a mapped record that also
 * describes a database table, and they can send a record lent by the caller instead of their own.
 */
#pragma once
// What the agent's repository code shares with the server: flag-file names, texts, the
// connection reports and the buffers of the repository-management call.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/folders/FolderData.h"
#include "model/servercalls/ServerCommandXML.h"
#include "platform/AgentNames.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

// Only a holder for static names; the deleted constructor keeps it from being created.
class TDfrFlagFiles {
public:
  TDfrFlagFiles() = delete;
  // In the root of every repository; plug-ins fetch it to prove a connection.
  static constexpr std::string_view ConnectionTestFile() { return kConnectionTestFileName; }
  static constexpr std::string_view ReadyFlagFile() { return kRepoReadyFlagFileName; }
};

// Fixed texts for failures that need no values; the one with values is built by
// NotEnoughFreeSpaceOnShare.
inline constexpr std::string_view RItemNotInFileRepo =
    "Item's files can not be found in the file repository directory.";
inline constexpr std::string_view RUndefinedError = "Undefined error";
inline constexpr std::string_view RHostUnreachable = "Host is not reachable";
inline constexpr std::string_view RInvalidCredentials = "Invalid login credentials";
inline constexpr std::string_view RShareNotFound = "Share not found";
inline constexpr std::string_view RDownloadTestFileFailed = "Download of test file failed";
inline constexpr std::string_view RFtpError_WriteAccessFailed = "Unable to write a test file to the ftp share.";
// The free and the needed space, as texts.
std::string NotEnoughFreeSpaceOnShare(std::string_view AFree, std::string_view ANeeded);

// Zero means no error and the failures are negative, so these codes can't collide with the sync
// error codes, which start at 5000.
class TDfrControllerErrorCodes {
public:
  TDfrControllerErrorCodes() = delete;
  static constexpr int GetNoError() { return 0; }
  static constexpr int GetUnknownError() { return -1; }
  static constexpr int GetUnknownFileRepoId() { return -10; }
  static constexpr int GetUnknownClientId() { return -20; }
};

// A failed connection of one client to one repository. FileRepoId and ClientId are both key
// fields, so the pair identifies a row, not either value alone.
class TDistribFileRepoClientConnectionError : public TObject {
  QUIL_CLASS(TDistribFileRepoClientConnectionError, TObject, ObjectMapping{}, MappedTableName{"CLT_RepoMesh_Errors"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, FileRepoId, {}, DatabaseMapping{"FileRepoId", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY(std::string, ClientId, {}, DatabaseMapping{"ClientId", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY(std::string, ErrorMsg, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, ErrorCode, 0, Mapping{});
  // 0.0 stands for no date; reading a report without a date gives the same value.
  QUIL_PROPERTY(TDateTime, ErrorDate, 0.0, AsDateTime, Mapping{});
};

// The counterpart for a connection that worked, with the same two-part key but a table of its own
// and a date in place of the error values.
class TDistribFileRepoClientConnectionSuccess : public TObject {
  QUIL_CLASS(TDistribFileRepoClientConnectionSuccess, TObject, ObjectMapping{},
             MappedTableName{"CLT_RepoMesh_Success"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, FileRepoId, {}, DatabaseMapping{"FileRepoId", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY(std::string, ClientId, {}, DatabaseMapping{"ClientId", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY(TDateTime, SuccessDate, 0.0, AsDateTime, Mapping{});
};

// A request that owns its record until a caller hands in one of its own, which the caller keeps.
template <class TRecord>
class TRecordHoldingRequest : public TServerCommandXMLRequest {
public:
  // Refers to the request's own record or to the lent one, whichever is current; a reference taken
  // before SetRecord to the owned record is invalid afterwards.
  TRecord& Record() const noexcept { return *FRecord; }

protected:
  // Switches to a record of the caller, which must outlive the request's use because only the
  // pointer is kept. A null pointer raises before anything changes, so FRecord is never null.
  void SetRecord(TRecord* ARecord) {
    if (ARecord == nullptr)
      throw EArgumentNilException("record");
    FOwned.reset();
    FRecord = ARecord;
  }
  // Must stay declared before FRecord: members are initialised in declaration order, and FRecord
  // takes its first value from this pointer.
  std::unique_ptr<TRecord> FOwned = std::make_unique<TRecord>();
  // The record that Serialize and Deserialize use; it doesn't own it.
  TRecord* FRecord = FOwned.get();
};

class TReportClientConnectionErrorData_Request final
    : public TRecordHoldingRequest<TDistribFileRepoClientConnectionError> {
public:
  TReportClientConnectionErrorData_Request();
  // AError stays with the caller and is read when the request is serialized, so changes made up to
  // then are sent too.
  void SetConnectionError(TDistribFileRepoClientConnectionError* AError) { SetRecord(AError); }
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
};

class TReportClientConnectionSuccessData_Request final
    : public TRecordHoldingRequest<TDistribFileRepoClientConnectionSuccess> {
public:
  TReportClientConnectionSuccessData_Request();
  void SetConnectionSuccess(TDistribFileRepoClientConnectionSuccess* ASuccess) { SetRecord(ASuccess); }
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
};

// Asks for a container's repository to be activated; CopyStructure stays false unless it is set or
// read as true.
class TActivateDistribFileRepoForContainer_Request final : public TServerCommandXMLRequest {
public:
  TActivateDistribFileRepoForContainer_Request();
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  std::string ContainerId;
  bool CopyStructure = false;
};

class TDeactivateDistribFileRepoForContainer_Request final : public TServerCommandXMLRequest {
public:
  TDeactivateDistribFileRepoForContainer_Request();
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  std::string ContainerId;
};

class TLoadRepoFoldersData_Answer final : public TServerCommandXMLAnswer {
public:
  TLoadRepoFoldersData_Answer();
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  // Takes over the folders that Deserialize adds, so a pointer to one of them is good only until
  // the list is cleared or destroyed.
  TObjectList<TFolderData> FolderList{true};
};

// A request or answer with no values of its own.
class TPlainRepoRequest final : public TServerCommandXMLRequest {
public:
  explicit TPlainRepoRequest(std::string AAction) { FAction = std::move(AAction); }
};
class TPlainRepoAnswer final : public TServerCommandXMLAnswer {
public:
  explicit TPlainRepoAnswer(std::string AAction) { FAction = std::move(AAction); }
};

// AAction is a pointer used as a template argument, so it must name an object with static storage
// such as the char arrays below; a string literal wouldn't compile. Different arrays also make
// different types, even where the request and answer classes are the same.
template <class TRequestClass, class TAnswerClass, const char* AAction>
class TRepoBuffers : public TBaseBufferCollection {
public:
  TRepoBuffers() {
    // The plain classes have no default constructor, so the choice must be made with if constexpr;
    // an ordinary if would compile both branches and fail. For TLoadRepoFoldersBuffers the request
    // gets "LoadRepoFolders" here, while the answer sets it in its own constructor.
    if constexpr (std::is_same_v<TRequestClass, TPlainRepoRequest>)
      FRequest = std::make_unique<TPlainRepoRequest>(AAction);
    else
      FRequest = std::make_unique<TRequestClass>();
    if constexpr (std::is_same_v<TAnswerClass, TPlainRepoAnswer>)
      FAnswer = std::make_unique<TPlainRepoAnswer>(AAction);
    else
      FAnswer = std::make_unique<TAnswerClass>();
  }
  // Static, so the action of a buffer class can be read without building its request and answer.
  static std::string GetAction() { return AAction; }
};

// Action names exist once here and serve both the constructors of the request and answer classes
// and the aliases below; the two uses must name the same constant, or a buffer's action and its
// FAction would differ.
inline constexpr char CReportClientConnectionError[] = "ReportClientConnectionError";
inline constexpr char CReportClientConnectionSuccess[] = "ReportClientConnectionSuccess";
inline constexpr char CLoadConnectionStatistic[] = "LoadConnectionStatistic";
inline constexpr char CActivateDistribFileRepoForContainer[] = "ActivateDistribFileRepoForContainer";
inline constexpr char CDeactivateDistribFileRepoForContainer[] = "DeactivateDistribFileRepoForContainer";
inline constexpr char CLoadRepoFolders[] = "LoadRepoFolders";

using TReportClientConnectionErrorBuffer =
    TRepoBuffers<TReportClientConnectionErrorData_Request, TPlainRepoAnswer, CReportClientConnectionError>;
using TReportClientConnectionSuccessBuffer =
    TRepoBuffers<TReportClientConnectionSuccessData_Request, TPlainRepoAnswer, CReportClientConnectionSuccess>;
using TLoadConnectionStatisticBuffer = TRepoBuffers<TPlainRepoRequest, TPlainRepoAnswer, CLoadConnectionStatistic>;
using TActivateDistribFileRepoForContainerBuffer =
    TRepoBuffers<TActivateDistribFileRepoForContainer_Request, TPlainRepoAnswer, CActivateDistribFileRepoForContainer>;
using TDeactivateDistribFileRepoForContainerBuffer =
    TRepoBuffers<TDeactivateDistribFileRepoForContainer_Request, TPlainRepoAnswer,
                 CDeactivateDistribFileRepoForContainer>;
using TLoadRepoFoldersBuffers = TRepoBuffers<TPlainRepoRequest, TLoadRepoFoldersData_Answer, CLoadRepoFolders>;

// The function code of the repository-management call.
inline constexpr std::string_view CRepoManagementFunctionCode = "{2119C24F-1440-42FE-B865-B8361430E68C}";

} // namespace quil
