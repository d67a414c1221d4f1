#include "datamodel/assets/documents/Documents.h"

#include "core/common/HashGuid.h"
#include "core/lists/CollectionUpdater.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

TCustomDocument::~TCustomDocument() {
  try {
    FOnBeforeDestruction.Invoke(this);
  } catch (...) {
  }
}

void TCustomDocument::SetDocumentId(const std::string &AValue) {
  FDocumentId = AValue;
}

void TCustomDocument::SetDescription(const std::string &AValue) {
  const std::string LValue = Trim(AValue);
  if (LValue == FDescription)
    return;
  FDescription = LValue;
  QuilMarkEdited();
}

void TCustomDocument::SetLastModifiedDate(TDateTime AValue) {
  if (SameDateTime(AValue, FLastModifiedDate))
    return;
  FLastModifiedDate = AValue;
  QuilMarkEdited();
}

void TCustomDocument::UpdateLastModification(const std::string &AUserId, TDateTime ADateTime) {
  FLastModifierId = AUserId;
  FLastModifiedDate = ADateTime;
  if (FCreatorId.empty() || GetAction() == TElementAction::eaAdd) {
    FCreatorId = AUserId;
    FCreationDate = ADateTime;
  }
}

void TCustomDocument::Assign(const TObject &ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TCustomDocument *>(&ASource)) {
    AssignDeclaredFields(*LSource);
    FDocumentId = LSource->GetDocumentId();
    FDescription = LSource->GetDescription();
  }
}

bool TCustomDocument::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TCustomDocument *>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && GetName() == LOther->GetName() &&
         GetParentId() == LOther->GetParentId() && GetDocumentId() == LOther->GetDocumentId() &&
         GetDescription() == LOther->GetDescription() && DeclaredFieldsEqual(*LOther);
}

void TDocumentLinkItem::UpdateId() {
  SetID(GetHashGUID(FDocumentId + "_" + FItemId));
}

void TDocumentLinkItem::SetDocumentId(const std::string &AValue) {
  if (AValue == FDocumentId)
    return;
  FDocumentId = AValue;
  UpdateId();
}

void TDocumentLinkItem::SetItemId(const std::string &AValue) {
  if (AValue == FItemId)
    return;
  FItemId = AValue;
  UpdateId();
}

void TDocumentLinkItem::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TDocumentLinkItem *>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TDocumentLinkItem::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TDocumentLinkItem *>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && GetName() == LOther->GetName() &&
         DeclaredFieldsEqual(*LOther);
}

TDocumentData::TDocumentData() {
  FTags.SetSorted(true);
  WatchTags();
}

void TDocumentData::WatchTags() {
  FTags.SetOnChange([this](TStringList &) { QuilMarkEdited(); });
}

void TDocumentData::SetDocumentId(const std::string &AValue) {
  FDocumentId = AValue;
  SetID(AValue);
}

void TDocumentData::SetDocumentType(TDocumentDocumentType *AValue) {
  if (AValue == FDocumentType.Get())
    return;
  FDocumentType = AValue;
  QuilMarkEdited();
  FDocumentTypeId = AValue ? AValue->GetID() : std::string();
}

void TDocumentData::SetDocumentTypeId(const std::string &AValue) {
  if (AValue == FDocumentTypeId)
    return;
  FDocumentTypeId = AValue;
  QuilMarkEdited();
  if (AValue.empty())
    SetDocumentType(nullptr);
}

void TDocumentData::SetTags(const TStringList &AValue) {
  FTags.SetOnChange(nullptr);
  FTags.Assign(AValue);
  WatchTags();
  QuilMarkEdited();
}

void TDocumentData::Assign(const TObject &ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TDocumentData *>(&ASource);
  if (!LSource)
    return;
  FIsExternal = LSource->FIsExternal;
  FExternalMail = LSource->FExternalMail;
  FVersion = LSource->FVersion;
  FCategoryTags = LSource->FCategoryTags;
  FTags.SetOnChange(nullptr);
  FTags.Assign(LSource->FTags);
  WatchTags();
  FLocation = LSource->FLocation;
  FDocumentTypeId = LSource->FDocumentTypeId;
  FDocumentType = LSource->FDocumentType;
  FLinkCount = LSource->FLinkCount;
  TCollectionUpdater<TDocumentLinkItem>::UpdateSingleList(LSource->FLinks, FLinks,
                                                          AllUpdateActions);
  FOwnerLinkRef = LSource->FOwnerLinkRef;
}

bool TDocumentData::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TDocumentData *>(&AObj);
  if (!LOther || !inherited::IsStateEqualTo(AObj) || !DeclaredFieldsEqual(*LOther))
    return false;
  if (FLinks.Count() != LOther->FLinks.Count())
    return false;
  for (std::size_t i = 0; i < FLinks.Count(); ++i)
    if (!FLinks[i]->IsStateEqualTo(*LOther->FLinks[i]))
      return false;
  return true;
}

TDocumentLink::~TDocumentLink() = default;

void TDocumentLink::UpdateId() {
  SetID(GetHashGUID(FDocumentId + "_" + FItemId));
}

void TDocumentLink::UpdateMergedComment() {
  FMergedDescription = FLinkDescription.empty() ? FDocumentDescription
                                                : FDocumentDescription + "\r\n" + FLinkDescription;
}

void TDocumentLink::SetDocumentId(const std::string &AValue) {
  FDocumentId = AValue;
  UpdateId();
}

void TDocumentLink::SetItemId(const std::string &AValue) {
  if (AValue == FItemId)
    return;
  FItemId = AValue;
  QuilMarkEdited();
  UpdateId();
}

void TDocumentLink::SetDocumentDescription(const std::string &AValue) {
  if (AValue == FDocumentDescription)
    return;
  FDocumentDescription = AValue;
  QuilMarkEdited();
  UpdateMergedComment();
}

void TDocumentLink::SetLinkDescription(const std::string &AValue) {
  const std::string LValue = Trim(AValue);
  if (LValue == FLinkDescription)
    return;
  FLinkDescription = LValue;
  QuilMarkEdited();
  UpdateMergedComment();
}

void TDocumentLink::SetObjectOfNewDocument(std::unique_ptr<TCustomDocument> AValue) {
  FObjectOfNewDocument = std::move(AValue);
  if (auto LData = dynamic_cast<TDocumentData *>(FObjectOfNewDocument.get()))
    LData->SetOwnerLinkRef(this);
}

void TDocumentLink::Assign(const TObject &ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TDocumentLink *>(&ASource)) {
    FItemId = LSource->FItemId;
    FItemKind = LSource->FItemKind;
    FLinkDescription = LSource->FLinkDescription;
    FDocumentDescription = LSource->FDocumentDescription;
    FIsOwnerOfDocument = LSource->FIsOwnerOfDocument;
    std::unique_ptr<TCustomDocument> LNew;
    if (LSource->FObjectOfNewDocument) {
      auto LClone = LSource->FObjectOfNewDocument->Clone();
      LNew.reset(static_cast<TCustomDocument *>(LClone.release()));
    }
    SetObjectOfNewDocument(std::move(LNew));
    UpdateMergedComment();
  }
  UpdateId();
}

bool TDocumentLink::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TDocumentLink *>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther);
}

void TDocumentLink::ResetAction() {
  if (GetAction() == TElementAction::eaNone)
    return;
  inherited::ResetAction();
  GetOnChanged().Invoke(this);
}

void TDocumentLink::Serialize(TSerializer &ASerializer) {
  TSerializerObjectMapper::WriteToSerializer(*this, ASerializer);
}

void TDocumentLink::Deserialize(TSerializer &ASerializer) {
  TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer);
  UpdateMergedComment();
}

QUIL_DEFINE_CLASSES(
    TCustomDocument, TDocumentLinkItem, TDocumentData, TDocumentLink, TWebInterfaceDocumentLink);

} // namespace quil
