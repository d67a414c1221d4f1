/*
 * Implements copying and comparing for the antivirus inventory and its events. The scan records
 * compare the inherited part first and then a set of fields chosen by name, built once per class.
 * An event owns a comment record and keeps its ID and event type in step with it, while client,
 * read state and comment text live only in that record. Copying an event therefore copies the
 * comment's content, not the object.
 */
#include "datamodel/deployment/inventory/AntivirusScanData.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

void TAviraModule::SetClientId(const std::string& AValue) {
  inherited::SetClientId(AValue);
  // The ID follows the client: SetClientId("C7") leaves the ID at "C7" too.
  SetID(AValue);
}

// The three guard classes are absent because they add no fields and inherit this Assign.
QUIL_INVENTORY_ASSIGN(TAviraModule)
QUIL_INVENTORY_ASSIGN(TAviraProductInfo)
QUIL_INVENTORY_ASSIGN(TAviraScannerInfo)
QUIL_INVENTORY_ASSIGN(TAviraUpdaterInfo)
QUIL_INVENTORY_ASSIGN(TAviraModuleStatus)
QUIL_INVENTORY_ASSIGN(TEventLogComment)

bool TAviraModule::IsStateEqualTo(const TQuilData& AObj) const {
  // Built on the first call and reused. The names must match the declared properties, so renaming
  // a property means changing it here too.
  static const auto fields = TFieldComparison::Of(StaticClassInfo(), {"LastDetection", "Version"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TAviraProductInfo::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields =
      TFieldComparison::Of(StaticClassInfo(), {"FilterType", "UpdateRequiredState", "AviraProductId", "EngineDate",
                                               "LastScanDate", "LastUpdateDate", "ProductDate", "VDF_Date",
                                               "EngineVersion", "InstallPath", "ProductLanguage", "Version"})
          .ByMoment({"EngineDate", "LastScanDate", "LastUpdateDate", "ProductDate", "VDF_Date"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TAviraScannerInfo::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields =
      TFieldComparison::Of(StaticClassInfo(), {"LastDetection", "LastScan"}).Exact({"LastDetection", "LastScan"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TAviraUpdaterInfo::IsStateEqualTo(const TQuilData& AObj) const {
  // Nothing is excluded, so a property added to this class joins the comparison without a change
  // here.
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo()).Exact({"UpdateDate"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TAviraModuleStatus::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo());
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

// ---------------- events ----------------

TEventLog::TEventLog(TAviraEventKind AEventType) : FComment(std::make_unique<TEventLogComment>()) {
  // Set directly and not through SetEventType, so construction does not mark the event as edited.
  FEventType = AEventType;
  FComment->SetEventType(AEventType);
}

void TEventLog::SetEventType(TAviraEventKind AValue) {
  if (FEventType != AValue) {
    FEventType = AValue;
    SetAction(TElementAction::eaEdit);
  }
  // Outside the condition, so the comment is brought into line even when the event already has
  // this type.
  FComment->SetEventType(AValue);
}

void TEventLog::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  FComment->SetID(AValue);
}

void TEventLog::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TEventLog*>(&ASource);
  if (!source)
    return;
  // Each event keeps its own comment object; sharing the source's would let an edit to one event
  // show up in the other.
  FComment->Assign(*source->FComment);
  FActionKind = source->FActionKind;
  FModuleKind = source->FModuleKind;
  FEventType = source->FEventType;
  FEventDate = source->FEventDate;
  FDescription = source->FDescription;
}

bool TEventLog::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* o = dynamic_cast<const TEventLog*>(&AObj);
  // The inherited comparison is not called, and neither ID nor deletion counts. Texts match
  // without regard to case, so "Scan done" equals "scan done".
  return o && FActionKind == o->FActionKind && FModuleKind == o->FModuleKind && FEventType == o->FEventType &&
         SameDateTime(FEventDate, o->FEventDate) && SameText(FDescription, o->FDescription) &&
         SameText(GetClientId(), o->GetClientId()) && GetReadState() == o->GetReadState() &&
         SameText(GetComment(), o->GetComment()) && GetCommentDate() == o->GetCommentDate() &&
         SameText(GetCommentCreatorId(), o->GetCommentCreatorId());
}

void TDetectionEventLog::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  CopyOwnFields(*this, ASource);
}

bool TDetectionEventLog::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* o = dynamic_cast<const TDetectionEventLog*>(&AObj);
  // The inherited test ignores the class of detection, so the cast is what turns away other kinds
  // of event. The last detection is compared with case.
  return o && inherited::IsStateEqualTo(AObj) && FLastDetection == o->FLastDetection;
}

// Category records come back from their files and lists by their class names.
QUIL_REGISTER_CLASSES(TAviraGuardModule, TAviraMailGuardModule, TAviraWebGuardModule, TAviraProductInfo,
                      TAviraScannerInfo, TAviraUpdaterInfo, TAviraModuleStatus, TEventLogComment, TEventLog,
                      TInfoEventLog, TWarningEventLog, TErrorEventLog, TDetectionEventLog);

// TAviraModule is defined here but missing from the registration above: it serves as the base of
// the guard modules, which are registered in its place.
QUIL_DEFINE_CLASSES(TAviraModule, TAviraGuardModule, TAviraMailGuardModule, TAviraWebGuardModule, TAviraProductInfo,
                    TAviraScannerInfo, TAviraUpdaterInfo, TAviraModuleStatus, TEventLogComment, TEventLog,
                    TInfoEventLog, TWarningEventLog, TErrorEventLog, TDetectionEventLog);

} // namespace quil
