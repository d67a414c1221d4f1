/*
 * Declares the antivirus records together with the way they are stored. QUIL_RECORD ties a class
 * to its base and usually to a table, and the property lines give the fields their start values
 * and mappings. The scan records also name the XML file their data belongs to. Events form a small
 * hierarchy in which the subclass fixes the event kind and the tables, and the event passes
 * client, read state and comment access on to a comment record it owns.
 */
#pragma once
// The antivirus product's inventory: product, modules and their states, and the product's
// events with the comments console users add to them.

#include <memory>
#include <string>

#include "datamodel/deployment/inventory/ScanDataCommon.h"
#include "model/inventory/Inventory.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

// The guard modules share this base; its ID is its client's.
class TAviraModule : public TCustomScanData {
  // No table is named here; the guard subclasses each supply their own.
  QUIL_RECORD(TAviraModule, TCustomScanData, ObjectMapping{});
  using enum TDatabaseMappingOption;
  // The ID is kept out of the database mapping because SetClientId derives it from the client ID.
  QUIL_PROPERTY_VIA(std::string, Id, GetID, SetID, Mapping{}, DatabaseMapping{"Id", {dmoNotAvailable}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, LastDetection, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Version, {}, Direct, Mapping{});

public:
  // The fallback name comes from the class name; the three guards replace it with fixed names.
  std::string GetDataFileName() const override { return ClassName() + ".xml"; }
  // Also the ID.
  void SetClientId(const std::string& AValue) override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Adds only a table and a file name. Copying and comparing come from TAviraModule and know only
// its fields, so a field added here would need its own Assign and IsStateEqualTo.
class TAviraGuardModule : public TAviraModule {
  QUIL_RECORD(TAviraGuardModule, TAviraModule, ObjectMapping{}, MappedTableName{"CLT_Sec_Avira_ModuleInfo_Guard"});

public:
  std::string GetDataFileName() const override { return "AviraGuardModuleInfo.xml"; }
};

// Differs from the other guards only in where it is stored, so mail guard rows stay apart from
// theirs.
class TAviraMailGuardModule : public TAviraModule {
  QUIL_RECORD(TAviraMailGuardModule, TAviraModule, ObjectMapping{},
              MappedTableName{"CLT_Sec_Avira_ModuleInfo_MailGuard"});

public:
  std::string GetDataFileName() const override { return "AviraMailGuardModuleInfo.xml"; }
};

// Has the same fields as the other guards, with a table and file of its own.
class TAviraWebGuardModule : public TAviraModule {
  QUIL_RECORD(TAviraWebGuardModule, TAviraModule, ObjectMapping{},
              MappedTableName{"CLT_Sec_Avira_ModuleInfo_WebGuard"});

public:
  std::string GetDataFileName() const override { return "AviraWebGuardModuleInfo.xml"; }
};

// A date at or below 0 is no date, so the dates start as no date rather than as 0.
class TAviraProductInfo : public TCustomScanData {
  // Stored in one table of its own. Columns follow the property names except where a
  // DatabaseMapping says otherwise.
  QUIL_RECORD(TAviraProductInfo, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_Sec_Avira_ProductInfo"});
  // Starting at NoDateTime keeps a date that was never reported apart from a real one.
  QUIL_PROPERTY(TDateTime, EngineDate, NoDateTime, Direct, AsDateTime, NoDateAtOrBelowZero, Mapping{});
  QUIL_PROPERTY(std::string, EngineVersion, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, FilterType, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, InstallPath, {}, Direct, Mapping{});
  QUIL_PROPERTY(TDateTime, LastScanDate, NoDateTime, Direct, AsDateTime, NoDateAtOrBelowZero, Mapping{});
  QUIL_PROPERTY(TDateTime, LastUpdateDate, NoDateTime, Direct, AsDateTime, NoDateAtOrBelowZero, Mapping{});
  QUIL_PROPERTY(TDateTime, ProductDate, NoDateTime, Direct, AsDateTime, NoDateAtOrBelowZero, Mapping{});
  // The column is called ProductId, while the property keeps the longer name that IsStateEqualTo
  // uses in its field list.
  QUIL_PROPERTY(std::int32_t, AviraProductId, 0, Direct, Mapping{}, DatabaseMapping{"ProductId", {}});
  QUIL_PROPERTY(std::string, ProductLanguage, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Version, {}, Direct, Mapping{});
  // A new record starts as up to date, so this value alone does not show that a scan has filled
  // it.
  QUIL_PROPERTY(TAviraUpdateRequiredState, UpdateRequiredState, TAviraUpdateRequiredState::urIsUpdateToDate, Direct,
                Mapping{});
  // The column name has no underscore, so the property and column names must not be swapped in
  // queries or field lists.
  QUIL_PROPERTY(TDateTime, VDF_Date, NoDateTime, Direct, AsDateTime, NoDateAtOrBelowZero, Mapping{},
                DatabaseMapping{"VDFDate", {}});
  QUIL_PROPERTY(std::string, VDF_Version, {}, Direct, Mapping{}, DatabaseMapping{"VDFVersion", {}});

public:
  // A fixed name, independent of the class name: renaming the class would leave the file name as
  // it is.
  std::string GetDataFileName() const override { return "AviraProductInfo.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TAviraScannerInfo : public TCustomScanData {
  QUIL_RECORD(TAviraScannerInfo, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_Sec_Avira_ModuleInfo_Scanner"});
  // Held as text, unlike LastScan beside it, so it takes no part in the date handling.
  QUIL_PROPERTY(std::string, LastDetection, {}, Direct, Mapping{});
  QUIL_PROPERTY(TDateTime, LastScan, NoDateTime, Direct, AsDateTime, NoDateAtOrBelowZero, Mapping{});

public:
  std::string GetDataFileName() const override { return "AviraScannerInfo.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TAviraUpdaterInfo : public TCustomScanData {
  QUIL_RECORD(TAviraUpdaterInfo, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_Sec_Avira_UpdaterInfo"});
  QUIL_PROPERTY(std::int32_t, NumberOfFilesUpdated, 0, Direct, Mapping{});
  // Starts as no date, which keeps an updater that has not reported apart from one with a real
  // update date.
  QUIL_PROPERTY(TDateTime, UpdateDate, NoDateTime, Direct, AsDateTime, NoDateAtOrBelowZero, Mapping{});
  QUIL_PROPERTY(bool, UpdateSuccessful, false, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "AviraUpdaterInfo.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TAviraModuleStatus : public TCustomScanData {
  QUIL_RECORD(TAviraModuleStatus, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_Sec_Avira_ModuleStatus"});
  // The states in this record start as undefined or query error, so a module that was never
  // queried does not look like a working one.
  QUIL_PROPERTY(TAviraAntiRootkitStatus, AntiRootkitStatus, TAviraAntiRootkitStatus::rkUndefined, Direct, Mapping{});
  QUIL_PROPERTY(TAviraGuardModuleState, DeviceProtectionStatus, TAviraGuardModuleState::gsQueryError, Direct,
                Mapping{});
  QUIL_PROPERTY(TAviraGuardModuleState, GuardStatus, TAviraGuardModuleState::gsQueryError, Direct, Mapping{});
  QUIL_PROPERTY(TAviraGuardModuleState, MailGuardStatus, TAviraGuardModuleState::gsQueryError, Direct, Mapping{});
  QUIL_PROPERTY(TAviraSchedulerStatus, SchedulerStatus, TAviraSchedulerStatus::ssQueryError, Direct, Mapping{});
  QUIL_PROPERTY(TAviraShellExtensionStatus, ShellExtensionStatus, TAviraShellExtensionStatus::seUndefined, Direct,
                Mapping{});
  QUIL_PROPERTY(TAviraGuardModuleState, WebGuardStatus, TAviraGuardModuleState::gsQueryError, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "AviraModuleStatus.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One module and its status text.
struct TModuleStatusPair {
  // Plain texts without any property mapping, so a pair is not a stored record like the classes
  // around it.
  std::string ModuleName;
  std::string ModuleStatus;
};

// What console users add to an event.
class TEventLogComment : public TQuilData {
  // Maps to the same view as TEventLog, so a comment and its event are two sides of one row, found
  // by the same Identifier.
  QUIL_RECORD(TEventLogComment, TQuilData, ObjectMapping{}, MappedTableName{"VW_CLT_Sec_Avira_Events"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, ClientId, {}, Mapping{});
  // The key column is Identifier, not Id. TEventLog::SetID passes its value here, so both records
  // address the same row.
  QUIL_PROPERTY_VIA(std::string, Id, GetID, SetID, Mapping{}, DatabaseMapping{"Identifier", {dmoKeyField}});
  // Read-only in the database: the type is loaded and kept in memory but not written back with a
  // comment.
  QUIL_PROPERTY(TAviraEventKind, EventType, TAviraEventKind::ekUndefined, Mapping{},
                DatabaseMapping{"EventType", {dmoReadOnly}});
  QUIL_PROPERTY(TAviraEventReadState, ReadState, TAviraEventReadState::ersNone, Mapping{});
  // An empty comment is stored as null, so clearing the text removes it instead of leaving an
  // empty string.
  QUIL_PROPERTY(std::string, Comment, {}, Mapping{}, NullIfEmpty{});
  // Starts at 0.0, unlike the other dates here, which start as NoDateTime. With NullIfEmpty an
  // unset date is meant to reach the database as null.
  QUIL_PROPERTY(TDateTime, CommentDate, 0.0, AsDateTime, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, CommentCreatorId, {}, Mapping{}, NullIfEmpty{});

public:
  void Assign(const TObject& ASource) override;
};

// One event of the product. Client, read state and comment are those of the event's own
// comment record.
class TEventLog : public TQuilData {
  QUIL_RECORD(TEventLog, TQuilData, ObjectMapping{}, MappedTableName{"VW_CLT_Sec_Avira_Events"});
  using enum TDatabaseMappingOption;
  // Has no field in the event. Reading and writing go through accessors that forward to the
  // comment record, so there is one value and nothing to synchronise.
  QUIL_PROPERTY_VIA(std::string, ClientId, GetClientId, SetClientId, Mapping{});
  QUIL_PROPERTY_VIA(std::string, Id, GetID, SetID, Mapping{}, DatabaseMapping{"Identifier", {dmoKeyField}});
  QUIL_PROPERTY(std::int32_t, ActionKind, 0, Mapping{});
  QUIL_PROPERTY(TAviraModuleKind, ModuleKind, TAviraModuleKind::amNone, Mapping{});
  // Uses a handwritten setter because the comment holds a second copy of the type that must change
  // along with it.
  QUIL_PROPERTY_SETTER(TAviraEventKind, EventType, TAviraEventKind::ekUndefined, Mapping{},
                       DatabaseMapping{"EventType", {dmoReadOnly}});
  QUIL_PROPERTY(TDateTime, EventDate, NoDateTime, AsDateTime, NoDateAtOrBelowZero, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});
  QUIL_PROPERTY_VIA(TAviraEventReadState, ReadState, GetReadState, SetReadState, Mapping{});
  QUIL_PROPERTY_VIA(std::string, Comment, GetComment, SetComment, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY_VIA(TDateTime, CommentDate, GetCommentDate, SetCommentDate, AsDateTime, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY_VIA(std::string, CommentCreatorId, GetCommentCreatorId, SetCommentCreatorId, Mapping{}, NullIfEmpty{});

public:
  // Hands over to the protected constructor, so an event of undefined kind gets its comment record
  // in the same way as the subclasses.
  TEventLog() : TEventLog(TAviraEventKind::ekUndefined) {}
  // Copying is ruled out because the comment has a single owner. Use Assign on an existing event
  // to take over another's content.
  TEventLog(const TEventLog&) = delete;
  TEventLog& operator=(const TEventLog&) = delete;

  // Returns a changeable comment even from a const event, and the reference is valid only as long
  // as the event lives.
  TEventLogComment& GetEventComment() const noexcept { return *FComment; }
  const std::string& GetClientId() const noexcept { return FComment->GetClientId(); }
  // Only forwards: the event's own action is not touched here, unlike in SetEventType.
  void SetClientId(const std::string& AValue) { FComment->SetClientId(AValue); }
  TAviraEventReadState GetReadState() const noexcept { return FComment->GetReadState(); }
  void SetReadState(TAviraEventReadState AValue) { FComment->SetReadState(AValue); }
  const std::string& GetComment() const noexcept { return FComment->GetComment(); }
  void SetComment(const std::string& AValue) { FComment->SetComment(AValue); }
  TDateTime GetCommentDate() const noexcept { return FComment->GetCommentDate(); }
  void SetCommentDate(TDateTime AValue) { FComment->SetCommentDate(AValue); }
  const std::string& GetCommentCreatorId() const noexcept { return FComment->GetCommentCreatorId(); }
  void SetCommentCreatorId(const std::string& AValue) { FComment->SetCommentCreatorId(AValue); }
  // The event's and the comment's.
  void SetID(const std::string& AValue) override;

  void Assign(const TObject& ASource) override;
  // Another object than an event is not equal; nothing raises.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  // The event type of the class, given to every new event and its comment.
  explicit TEventLog(TAviraEventKind AEventType);

private:
  // Created in the one constructor that all others lead to and never replaced, so the accessors
  // use it without a null check.
  std::unique_ptr<TEventLogComment> FComment;
};

class TInfoEventLog : public TEventLog {
  // Reading and writing use different names: rows are read from the view and written to the table
  // behind MappedWriteTableName.
  QUIL_RECORD(TInfoEventLog, TEventLog, ObjectMapping{}, MappedTableName{"VW_CLT_Sec_Avira_Events_Info"},
              MappedWriteTableName{"CLT_Sec_Avira_Events_Info"});

public:
  // The kind given here reaches both the event and its comment, so a new object needs no call to
  // SetEventType.
  TInfoEventLog() : TEventLog(TAviraEventKind::ekInformation) {}
};

// Only kind, view and write table differ from the other events; copying and comparing are those of
// TEventLog.
class TWarningEventLog : public TEventLog {
  QUIL_RECORD(TWarningEventLog, TEventLog, ObjectMapping{}, MappedTableName{"VW_CLT_Sec_Avira_Events_Warning"},
              MappedWriteTableName{"CLT_Sec_Avira_Events_Warning"});

public:
  TWarningEventLog() : TEventLog(TAviraEventKind::ekWarning) {}
};

// Adds no fields, so it needs no Assign or IsStateEqualTo of its own.
class TErrorEventLog : public TEventLog {
  QUIL_RECORD(TErrorEventLog, TEventLog, ObjectMapping{}, MappedTableName{"VW_CLT_Sec_Avira_Events_Error"},
              MappedWriteTableName{"CLT_Sec_Avira_Events_Error"});

public:
  TErrorEventLog() : TEventLog(TAviraEventKind::ekError) {}
};

class TDetectionEventLog : public TEventLog {
  QUIL_RECORD(TDetectionEventLog, TEventLog, ObjectMapping{}, MappedTableName{"VW_CLT_Sec_Avira_Events_Detection"},
              MappedWriteTableName{"CLT_Sec_Avira_Events_Detection"});
  // The one field an event subclass adds, and the reason this class overrides Assign and
  // IsStateEqualTo while its siblings do not.
  QUIL_PROPERTY(std::string, LastDetection, {}, Mapping{});

public:
  TDetectionEventLog() : TEventLog(TAviraEventKind::ekDetection) {}
  void Assign(const TObject& ASource) override;
  // Also a detection with exactly the same last detection.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
