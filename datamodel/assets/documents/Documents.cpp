/*
 * Implements documents, their links to items, and the rules that keep derived values current. Link
 * IDs are hashed from document and item, and a link's visible description is joined from two
 * texts, so the setters and copy methods recompute them after changing a part. User edits go
 * through setters that compare first and then mark the record, while copying and stamping write
 * the fields directly. A link may carry the object of a document that is still new; it owns that
 * object, and the document points back to it.
 */
#include "datamodel/assets/documents/Documents.h"

#include "core/common/HashGuid.h"
#include "core/lists/CollectionUpdater.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

TCustomDocument::~TCustomDocument() {
  // An exception leaving a destructor would end the program, so whatever a handler throws is
  // dropped. The derived parts are already destroyed here: handlers can rely only on the members
  // of TCustomDocument, and virtual calls no longer reach the overrides.
  try {
    FOnBeforeDestruction.Invoke(this);
  } catch (...) {
  }
}

void TCustomDocument::SetDocumentId(const std::string& AValue) {
  FDocumentId = AValue;
}

void TCustomDocument::SetDescription(const std::string& AValue) {
  const std::string value = Trim(AValue);
  // Compared after trimming, so " Plan " against a stored "Plan" is no edit. The field is read
  // rather than the getter, because a link's getter returns its joined text.
  if (value == FDescription)
    return;
  FDescription = value;
  QuilMarkEdited();
}

void TCustomDocument::SetLastModifiedDate(TDateTime AValue) {
  if (SameDateTime(AValue, FLastModifiedDate))
    return;
  FLastModifiedDate = AValue;
  QuilMarkEdited();
}

void TCustomDocument::UpdateLastModification(const std::string& AUserId, TDateTime ADateTime) {
  FLastModifierId = AUserId;
  FLastModifiedDate = ADateTime;
  // A document that is still to be added takes the user and time of each call as its creator data
  // as well. For an existing document created by A and changed by B, the creator stays A and the
  // last modifier becomes B.
  if (FCreatorId.empty() || GetAction() == TElementAction::eaAdd) {
    FCreatorId = AUserId;
    FCreationDate = ADateTime;
  }
}

void TCustomDocument::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TCustomDocument*>(&ASource)) {
    AssignDeclaredFields(*source);
    // Read through the virtual getters, so the source's type decides the value: a TDocumentData
    // gives its record ID, a TDocumentLink its joined description.
    FDocumentId = source->GetDocumentId();
    FDescription = source->GetDescription();
  }
}

bool TCustomDocument::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TCustomDocument*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && GetName() == other->GetName() &&
         GetParentId() == other->GetParentId() && GetDocumentId() == other->GetDocumentId() &&
         GetDescription() == other->GetDescription() && DeclaredFieldsEqual(*other);
}

void TDocumentLinkItem::UpdateId() {
  // TDocumentLink builds its ID by the same formula, so one pair gives one ID in both classes. The
  // underscore keeps pairs apart: "1" with "23" gives "1_23", "12" with "3" gives "12_3". While
  // only one half is set, the ID is provisional and changes with the other half.
  SetID(GetHashGUID(FDocumentId + "_" + FItemId));
}

void TDocumentLinkItem::SetDocumentId(const std::string& AValue) {
  if (AValue == FDocumentId)
    return;
  FDocumentId = AValue;
  UpdateId();
}

void TDocumentLinkItem::SetItemId(const std::string& AValue) {
  if (AValue == FItemId)
    return;
  FItemId = AValue;
  UpdateId();
}

void TDocumentLinkItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TDocumentLinkItem*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TDocumentLinkItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDocumentLinkItem*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && GetName() == other->GetName() &&
         DeclaredFieldsEqual(*other);
}

TDocumentData::TDocumentData() {
  FTags.SetSorted(true);
  WatchTags();
}

void TDocumentData::WatchTags() {
  // Lets code change the tag list directly and still have the document marked as edited.
  FTags.SetOnChange([this](TStringList&) { QuilMarkEdited(); });
}

void TDocumentData::SetDocumentId(const std::string& AValue) {
  FDocumentId = AValue;
  // For this class the document ID is the record ID; GetDocumentId reads the latter, so both are
  // set together.
  SetID(AValue);
}

void TDocumentData::SetDocumentType(TDocumentDocumentType* AValue) {
  // Compares the objects, not their IDs: another object with the same ID is taken over and counts
  // as an edit.
  if (AValue == FDocumentType.Get())
    return;
  FDocumentType = AValue;
  QuilMarkEdited();
  FDocumentTypeId = AValue ? AValue->GetID() : std::string();
}

void TDocumentData::SetDocumentTypeId(const std::string& AValue) {
  if (AValue == FDocumentTypeId)
    return;
  FDocumentTypeId = AValue;
  QuilMarkEdited();
  if (AValue.empty())
    SetDocumentType(nullptr);
}

void TDocumentData::SetTags(const TStringList& AValue) {
  // The handler is detached while the list is filled, so the copy reports nothing line by line;
  // the single mark at the end stands for the whole change.
  FTags.SetOnChange(nullptr);
  FTags.Assign(AValue);
  WatchTags();
  QuilMarkEdited();
}

void TDocumentData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TDocumentData*>(&ASource);
  if (!source)
    return;
  FIsExternal = source->FIsExternal;
  FExternalMail = source->FExternalMail;
  FVersion = source->FVersion;
  FCategoryTags = source->FCategoryTags;
  // Detached for the copy, since filling the list would otherwise mark this document as edited.
  FTags.SetOnChange(nullptr);
  FTags.Assign(source->FTags);
  WatchTags();
  FLocation = source->FLocation;
  FDocumentTypeId = source->FDocumentTypeId;
  FDocumentType = source->FDocumentType;
  FLinkCount = source->FLinkCount;
  TCollectionUpdater<TDocumentLinkItem>::UpdateSingleList(source->FLinks, FLinks, AllUpdateActions);
  // The copy first names the source's link as its owner; SetObjectOfNewDocument replaces this when
  // another link takes the copy.
  FOwnerLinkRef = source->FOwnerLinkRef;
}

bool TDocumentData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDocumentData*>(&AObj);
  if (!other || !inherited::IsStateEqualTo(AObj) || !DeclaredFieldsEqual(*other))
    return false;
  if (FLinks.Count() != other->FLinks.Count())
    return false;
  // Compared position by position, so the same links in another order count as a difference.
  for (std::size_t i = 0; i < FLinks.Count(); ++i)
    if (!FLinks[i]->IsStateEqualTo(*other->FLinks[i]))
      return false;
  return true;
}

TDocumentLink::~TDocumentLink() = default;

void TDocumentLink::UpdateId() {
  SetID(GetHashGUID(FDocumentId + "_" + FItemId));
}

void TDocumentLink::UpdateMergedComment() {
  // Example: the document text "Manual" and the link text "Page 3" give two lines; without a link
  // text the result is just "Manual".
  FMergedDescription =
      FLinkDescription.empty() ? FDocumentDescription : FDocumentDescription + "\r\n" + FLinkDescription;
}

void TDocumentLink::SetDocumentId(const std::string& AValue) {
  // Unlike SetItemId, it does not compare first: the ID is rebuilt even for the same value.
  FDocumentId = AValue;
  UpdateId();
}

void TDocumentLink::SetItemId(const std::string& AValue) {
  if (AValue == FItemId)
    return;
  FItemId = AValue;
  QuilMarkEdited();
  UpdateId();
}

void TDocumentLink::SetDocumentDescription(const std::string& AValue) {
  if (AValue == FDocumentDescription)
    return;
  FDocumentDescription = AValue;
  QuilMarkEdited();
  UpdateMergedComment();
}

void TDocumentLink::SetLinkDescription(const std::string& AValue) {
  const std::string value = Trim(AValue);
  if (value == FLinkDescription)
    return;
  FLinkDescription = value;
  QuilMarkEdited();
  UpdateMergedComment();
}

void TDocumentLink::SetObjectOfNewDocument(std::unique_ptr<TCustomDocument> AValue) {
  // Takes ownership and destroys the document held before. Null is allowed and just empties the
  // link.
  FObjectOfNewDocument = std::move(AValue);
  if (auto data = dynamic_cast<TDocumentData*>(FObjectOfNewDocument.get()))
    data->SetOwnerLinkRef(this);
}

void TDocumentLink::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TDocumentLink*>(&ASource)) {
    FItemId = source->FItemId;
    FItemKind = source->FItemKind;
    FLinkDescription = source->FLinkDescription;
    FDocumentDescription = source->FDocumentDescription;
    FIsOwnerOfDocument = source->FIsOwnerOfDocument;
    std::unique_ptr<TCustomDocument> newJob;
    if (source->FObjectOfNewDocument) {
      // The new document is cloned because each link owns its object alone. The cast relies on the
      // clone having the type of its source.
      auto clone = source->FObjectOfNewDocument->Clone();
      newJob.reset(static_cast<TCustomDocument*>(clone.release()));
    }
    SetObjectOfNewDocument(std::move(newJob));
    // The joined text is not copied itself, so it is rebuilt once both of its parts are in place.
    UpdateMergedComment();
  }
  // Comes last, as it needs the document ID set by the inherited copy and the item ID set above.
  UpdateId();
}

bool TDocumentLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDocumentLink*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other);
}

void TDocumentLink::ResetAction() {
  // With no pending action there is nothing to reset, and listeners are not called.
  if (GetAction() == TElementAction::eaNone)
    return;
  inherited::ResetAction();
  GetOnChanged().Invoke(this);
}

void TDocumentLink::Serialize(TSerializer& ASerializer) {
  // The mapper logs its own failure.
  (void)TSerializerObjectMapper::WriteToSerializer(*this, ASerializer);
}

void TDocumentLink::Deserialize(TSerializer& ASerializer) {
  // The mapper logs its own failure.
  (void)TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer);
  // The joined text is not among the mapped properties and has to be rebuilt from the two parts
  // just read.
  UpdateMergedComment();
}

QUIL_DEFINE_CLASSES(TCustomDocument, TDocumentLinkItem, TDocumentData, TDocumentLink, TWebInterfaceDocumentLink);

} // namespace quil
