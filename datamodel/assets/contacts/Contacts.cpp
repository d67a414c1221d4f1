/*
 * Keeps contacts, their client links and their history entries consistent while they are edited,
 * copied, compared and merged. Text setters run through SetText and record setters through
 * SetReference; both mark the contact edited and report a property name. Changes in the link
 * collection and in custom field values lead to the same edit mark through subscriptions made in
 * the constructor. Assign overwrites a contact by way of CopyData, while Merge only fills gaps and
 * adds links. The state comparison and Equals share HasSameData.
 */
#include "datamodel/assets/contacts/Contacts.h"

#include <unordered_map>
#include <unordered_set>

#include "core/common/UpdateScope.h"
#include "core/data/ElementAction.h"
#include "core/data/UlvexCoreUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {} // namespace

// ---- client links

void TCustomContactClientLink::Assign(const TObject& ASource) {
  // The base part is copied whatever class the source has; the fields declared here follow only
  // from another client link.
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TCustomContactClientLink*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TCustomContactClientLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TCustomContactClientLink*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other);
}

// ---- TContact

TContact::TContact() {
  FClientLinkCollection.SetOwner(this);
  // A change reported by the link collection counts as an edit of the contact itself. The lambda
  // captures this, so the subscription must not outlive the contact.
  FClientLinksSubscription = FClientLinkCollection.GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
  FValuesSubscription = FCustomFieldValueContainer.GetSingleFieldValues().OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        // On removal the pointer serves only as a map key; the value is dereferenced just when it
        // is added.
        auto value = static_cast<TCustomFieldValue*>(AItem);
        // An extracted value lives on outside the container. Its subscription is dropped like that
        // of a removed one, or its later edits would still mark this contact.
        if (AAction == TCollectionChangedAction::caAdded)
          WatchValue(value);
        else if (AAction == TCollectionChangedAction::caRemoved || AAction == TCollectionChangedAction::caExtracted)
          FValueSubscriptions.erase(value);
      });
}

// The subscriptions end before the members are destroyed. The container is silenced first, so that
// values leaving it during teardown no longer reach FValueSubscriptions.
TContact::~TContact() {
  FValuesSubscription.Unsubscribe();
  FValueSubscriptions.clear();
}

void TContact::WatchValue(TCustomFieldValue* AValue) {
  // Keyed by the value's address, so watching the same value again replaces its entry instead of
  // adding a second.
  FValueSubscriptions[AValue] = AValue->GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
}

void TContact::NotifyPropertyChanged(std::string_view AProperty) {
  FOnPropertyChanged.Invoke(this, std::string(AProperty));
}

// The comparison is exact, so a change of case is an edit: "meyer" to "Meyer" marks the contact,
// although HasSameData takes both as equal. The result tells the phone setters whether they have
// more to report. Unlike SetReference, this reports the property even during an update.
bool TContact::SetText(std::string& AField, const std::string& AValue, std::string_view AProperty) {
  if (AField == AValue)
    return false;
  AField = AValue;
  QuilMarkEdited();
  NotifyPropertyChanged(AProperty);
  return true;
}

void TContact::SetName(const std::string& AValue) {
  SetText(FName, AValue, "Name");
}
void TContact::SetTitles(const std::string& AValue) {
  SetText(FTitles, AValue, "Titles");
}
void TContact::SetFamilyName(const std::string& AValue) {
  SetText(FFamilyName, AValue, "FamilyName");
}
void TContact::SetFax(const std::string& AValue) {
  SetText(FFax, AValue, "Fax");
}
void TContact::SetEmail(const std::string& AValue) {
  SetText(FEmail, AValue, "Email");
}
void TContact::SetHTMLComment(const std::string& AValue) {
  SetText(FHTMLComment, AValue, "HTMLComment");
}
void TContact::SetContactSpecificValue(const std::string& AValue) {
  SetText(FContactSpecificValue, AValue, "ContactSpecificValue");
}
void TContact::SetAddress(const std::string& AValue) {
  SetText(FAddress, AValue, "Address");
}
void TContact::SetZipcode(const std::string& AValue) {
  SetText(FZipcode, AValue, "Zipcode");
}
void TContact::SetCity(const std::string& AValue) {
  SetText(FCity, AValue, "City");
}
void TContact::SetCountry(const std::string& AValue) {
  SetText(FCountry, AValue, "Country");
}
void TContact::SetPosition(const std::string& AValue) {
  SetText(FPosition, AValue, "Position");
}

// HasPhoneNumber is computed from the four numbers and has no setter of its own, so each phone
// setter reports it as well. It is reported on each real change of a number, even if the answer
// stays the same, as when "1" becomes "2". The macro argument also supplies the reported name.
#define QUIL_PHONE_SETTER(NAME)                                                                                        \
  void TContact::Set##NAME(const std::string& AValue) {                                                                \
    if (SetText(F##NAME, AValue, #NAME))                                                                               \
      NotifyPropertyChanged("HasPhoneNumber");                                                                         \
  }
QUIL_PHONE_SETTER(Phone)
QUIL_PHONE_SETTER(Phone2)
QUIL_PHONE_SETTER(Phone3)
QUIL_PHONE_SETTER(Phone4)
#undef QUIL_PHONE_SETTER

void TContact::SetHasDeleteFlag(bool AValue) {
  if (AValue == FHasDeleteFlag)
    return;
  FHasDeleteFlag = AValue;
  QuilMarkEdited();
  // The flag is reported as IsDeleted because it feeds the result of that method.
  NotifyPropertyChanged("IsDeleted");
}

void TContact::SetPreferredContactMethod(TPreferedContactMethode AValue) {
  if (AValue == FPreferredContactMethod)
    return;
  FPreferredContactMethod = AValue;
  QuilMarkEdited();
  NotifyPropertyChanged("PreferredContactMethod");
}

bool TContact::GetHasPhoneNumber() const {
  return !IsEmptyStr(FPhone) || !IsEmptyStr(FPhone2) || !IsEmptyStr(FPhone3) || !IsEmptyStr(FPhone4);
}

// Keeps a link, its ID and its name in step. Changing the link directly would leave the two texts
// describing the former record.
template <class T>
void TContact::SetReference(TRecordRef<T>& ARef, T* AValue, std::string& AId, std::string& AName,
                            std::string_view AProperty) {
  // The records themselves are compared. With no record held, a call with none changes nothing, so
  // an ID and name that were set without a record stay.
  if (ARef.Get() == AValue)
    return;
  ARef = AValue;
  QuilMarkEdited();
  // ID and name are copied out of the record, so they can still be read once it is gone; none
  // empties both.
  AId = AValue ? AValue->GetID() : std::string();
  AName = AValue ? AValue->GetName() : std::string();
  if (!IsUpdatePending())
    NotifyPropertyChanged(AProperty);
}

void TContact::SetDepartment(TDepartment* AValue) {
  SetReference(FDepartment, AValue, FDepartmentId, FDepartmentName, "Department");
}
void TContact::SetCostCenter(TCostCenter* AValue) {
  SetReference(FCostCenter, AValue, FCostCenterId, FCostCenterName, "CostCenter");
}
void TContact::SetCompany(TCompany* AValue) {
  SetReference(FCompany, AValue, FCompanyId, FCompanyName, "Company");
}
void TContact::SetLocation(TLocation* AValue) {
  SetReference(FLocation, AValue, FLocationId, FLocationName, "Location");
}

// Requests made during an update are dropped, not stored: neither the action nor the listeners see
// them after the update ends.
void TContact::SetAction(TElementAction AValue) {
  if (IsUpdatePending())
    return;
  ChangeAction(FAction, AValue);
  DoChanged(this);
}

// Links and custom values are given the contact's ID, so a new ID must reach both containers or
// they would go on carrying the former one.
void TContact::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  FClientLinkCollection.SetID(AValue);
  FCustomFieldValueContainer.SetID(AValue);
}

// The containers are reset along with the contact; otherwise they would keep an action that the
// contact no longer has.
void TContact::ResetAction() {
  inherited::ResetAction();
  FClientLinkCollection.ResetAction();
  FCustomFieldValueContainer.ResetAction();
}

void TContact::ForceAction(TElementAction AValue) {
  inherited::ForceAction(AValue);
  FClientLinkCollection.ForceAction(AValue);
  FCustomFieldValueContainer.ForceAction(AValue);
}

void TContact::BeginUpdate() {
  inherited::BeginUpdate();
  FClientLinkCollection.BeginUpdate();
}

void TContact::EndUpdate() {
  // Ends in the reverse order of BeginUpdate: the links finish while the contact's own update is
  // still open.
  FClientLinkCollection.EndUpdate();
  inherited::EndUpdate();
}

bool TContact::IsDeleted() const {
  // The flag can make a contact count as deleted although its action does not say so.
  return inherited::IsDeleted() || FHasDeleteFlag;
}

void TContact::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TContact*>(&ASource)) {
    // While the scope is open, SetAction ignores requests on this contact, so copying many fields
    // does not run through it once per field.
    TUpdateScope scope(*this);
    CopyData(*source);
  }
}

// None as the source empties the contact, including its ID. The texts and links are written
// straight to the fields, so no property is reported for them, in contrast to a copy made through
// CopyData.
void TContact::Assign(const TObject* ASource) {
  if (ASource) {
    Assign(*ASource);
    return;
  }
  FID.clear();
  FHashCode = 0;
  FName.clear();
  for (std::string* text :
       {&FTitles,      &FFamilyName,  &FPhone,        &FPhone2,         &FPhone3,       &FPhone4,
        &FFax,         &FEmail,       &FDepartmentId, &FDepartmentName, &FCostCenterId, &FCostCenterName,
        &FCompanyId,   &FCompanyName, &FLocationId,   &FLocationName,   &FHTMLComment,  &FContactSpecificValue,
        &FAddress,     &FZipcode,     &FCity,         &FCountry,        &FPosition,     &FFullName,
        &FADObjectGuid})
    text->clear();
  FPreferredContactMethod = TPreferedContactMethode::pcPhone;
  FHasDeleteFlag = false;
  FIsUser = false;
  FDepartment = nullptr;
  FCostCenter = nullptr;
  FCompany = nullptr;
  FLocation = nullptr;
  // The value objects stay in the container and only lose their content, so the contact keeps its
  // set of custom fields.
  for (TCustomFieldValue* value : FCustomFieldValueContainer.GetSingleFieldValues()) {
    value->ClearValue();
    value->SetIsNull(true);
  }
}

// The first part goes through the setters, so listeners hear of each property that differs; the
// fields assigned directly change without a report. The ID is not copied here.
void TContact::CopyData(const TContact& ASource) {
  SetTitles(ASource.FTitles);
  SetName(ASource.FName);
  SetFamilyName(ASource.FFamilyName);
  SetPhone(ASource.FPhone);
  SetPhone2(ASource.FPhone2);
  SetPhone3(ASource.FPhone3);
  SetPhone4(ASource.FPhone4);
  SetFax(ASource.FFax);
  SetEmail(ASource.FEmail);
  SetPreferredContactMethod(ASource.FPreferredContactMethod);
  SetHasDeleteFlag(ASource.FHasDeleteFlag);
  SetHTMLComment(ASource.FHTMLComment);
  SetContactSpecificValue(ASource.FContactSpecificValue);
  SetAddress(ASource.FAddress);
  SetZipcode(ASource.FZipcode);
  SetCity(ASource.FCity);
  SetCountry(ASource.FCountry);
  SetPosition(ASource.FPosition);
  FClientLinkCollection.Assign(ASource.FClientLinkCollection);
  FIsUser = ASource.FIsUser;
  FFullName = ASource.FFullName;
  FADObjectGuid = ASource.FADObjectGuid;
  FCustomFieldValueContainer.Assign(ASource.FCustomFieldValueContainer);
  FAssetCount = ASource.FAssetCount;
  // Links, IDs and names are copied one by one instead of through SetReference, which derives the
  // texts from the record. A source may hold the ID "D1" and a name but no record, and that state
  // has to arrive unchanged.
  FDepartment = ASource.FDepartment;
  FCostCenter = ASource.FCostCenter;
  FCompany = ASource.FCompany;
  FLocation = ASource.FLocation;
  FDepartmentId = ASource.FDepartmentId;
  FDepartmentName = ASource.FDepartmentName;
  FCostCenterId = ASource.FCostCenterId;
  FCostCenterName = ASource.FCostCenterName;
  FCompanyId = ASource.FCompanyId;
  FCompanyName = ASource.FCompanyName;
  FLocationId = ASource.FLocationId;
  FLocationName = ASource.FLocationName;
}

// Compares content without the contact's own ID and ignores case in the texts. Departments and the
// other linked records are compared by their IDs, so it makes no difference whether the records
// are loaded. None is never the same.
bool TContact::HasSameData(const TContact* AOther) const {
  if (!AOther)
    return false;
  const std::string TContact::*const texts[] = {&TContact::FTitles,
                                                &TContact::FFamilyName,
                                                &TContact::FCompanyId,
                                                &TContact::FCostCenterId,
                                                &TContact::FDepartmentId,
                                                &TContact::FLocationId,
                                                &TContact::FPhone,
                                                &TContact::FPhone2,
                                                &TContact::FPhone3,
                                                &TContact::FPhone4,
                                                &TContact::FEmail,
                                                &TContact::FHTMLComment,
                                                &TContact::FContactSpecificValue,
                                                &TContact::FFax,
                                                &TContact::FAddress,
                                                &TContact::FZipcode,
                                                &TContact::FCity,
                                                &TContact::FCountry};
  if (!SameText(FName, AOther->FName) || FPreferredContactMethod != AOther->FPreferredContactMethod)
    return false;
  for (auto text : texts)
    if (!SameText(this->*text, AOther->*text))
      return false;
  const auto& mine = FCustomFieldValueContainer.GetSingleFieldValues();
  const auto& theirs = AOther->FCustomFieldValueContainer.GetSingleFieldValues();
  if (mine.Count() != theirs.Count())
    return false;
  // Values are compared by position, so two contacts with the same values in another order count
  // as different. The count check above keeps the index valid for both lists.
  for (std::size_t i = 0; i < mine.Count(); ++i)
    if (!mine[i]->IsStateEqualTo(*theirs[i]))
      return false;
  return true;
}

bool TContact::IsStateEqualTo(const TQuilData& AObj) const {
  return HasSameData(dynamic_cast<const TContact*>(&AObj));
}

// Adds the contact's own ID to the comparison: two contacts with the same content but different
// IDs have the same state, yet are not equal.
bool TContact::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TContact*>(&AObj);
  return other && SameText(GetID(), other->GetID()) && HasSameData(other);
}

// Takes over from a duplicate what this contact lacks. A filled text stays: with phone "1" here
// and "2" in the source, the result is "1", while an empty fax takes the source's number.
void TContact::Merge(const TContact& ASource) {
  if (&ASource == this)
    return;
  using TSetter = void (TContact::*)(const std::string&);
  // Each field is paired with its setter, so a filled gap takes the setter's path and not a silent
  // write. A wrong pairing would still compile, since the member types are alike.
  const struct {
    std::string TContact::*Field;
    TSetter Setter;
  } texts[] = {{&TContact::FTitles, &TContact::SetTitles},
               {&TContact::FFamilyName, &TContact::SetFamilyName},
               {&TContact::FName, &TContact::SetName},
               {&TContact::FPhone, &TContact::SetPhone},
               {&TContact::FPhone2, &TContact::SetPhone2},
               {&TContact::FPhone3, &TContact::SetPhone3},
               {&TContact::FPhone4, &TContact::SetPhone4},
               {&TContact::FFax, &TContact::SetFax},
               {&TContact::FEmail, &TContact::SetEmail},
               {&TContact::FDepartmentId, &TContact::SetDepartmentId},
               {&TContact::FCostCenterId, &TContact::SetCostCenterId},
               {&TContact::FCompanyId, &TContact::SetCompanyId},
               {&TContact::FLocationId, &TContact::SetLocationId},
               {&TContact::FAddress, &TContact::SetAddress},
               {&TContact::FZipcode, &TContact::SetZipcode},
               {&TContact::FCity, &TContact::SetCity},
               {&TContact::FCountry, &TContact::SetCountry},
               {&TContact::FPosition, &TContact::SetPosition},
               {&TContact::FHTMLComment, &TContact::SetHTMLComment},
               {&TContact::FContactSpecificValue, &TContact::SetContactSpecificValue}};
  for (const auto& text : texts)
    if (IsEmptyStr(this->*text.Field) && !IsEmptyStr(ASource.*text.Field))
      (this->*text.Setter)(ASource.*text.Field);

  // The copies stay with this contact, which then no longer depends on the duplicate.
  auto copyOf = [this]<class T>(T* AObject) {
    // The pointer is taken before the clone moves into FMergedObjects, as the local is empty
    // afterwards. The list has to own the clone because the links do not.
    auto clone = AObject->Clone();
    auto typed = static_cast<T*>(clone.get());
    FMergedObjects.push_back(std::move(clone));
    return typed;
  };
  // Setting the clone also brings its name, which the table above does not fill.
  if (!GetDepartment() && ASource.GetDepartment())
    SetDepartment(copyOf(ASource.GetDepartment()));
  if (!GetCostCenter() && ASource.GetCostCenter())
    SetCostCenter(copyOf(ASource.GetCostCenter()));
  if (!GetCompany() && ASource.GetCompany())
    SetCompany(copyOf(ASource.GetCompany()));
  if (!GetLocation() && ASource.GetLocation())
    SetLocation(copyOf(ASource.GetLocation()));

  // IDs are put in upper case so that links differing only in case count as one. With "a1" here
  // and "A1" and "b2" in the source, only "b2" is added.
  std::unordered_set<std::string> linked;
  for (const TLinkItem* link : FClientLinkCollection.GetLinks())
    linked.insert(UpperCase(link->GetID()));
  for (const TLinkItem* link : ASource.FClientLinkCollection.GetLinks()) {
    auto clientLink = dynamic_cast<const TCustomContactClientLink*>(link);
    // The insert comes last on purpose: a link skipped for its class or type must not reserve its
    // ID. Its result also filters out repeated IDs within the source.
    if (!clientLink || clientLink->GetLinkedType() != TContactClientLinkType::ltStaticLinked ||
        !linked.insert(UpperCase(link->GetID())).second)
      continue;
    auto copy = link->Clone();
    // The clone still names the duplicate as its parent and carries that link's action. It has to
    // belong to this contact and count as new.
    copy->SetParentId(GetID());
    copy->ForceAction(TElementAction::eaAdd);
    // Ownership passes from the clone's pointer to the list; the cast is needed because Clone
    // returns a more general type.
    FClientLinkCollection.GetLinks().Add(std::unique_ptr<TLinkItem>(static_cast<TLinkItem*>(copy.release())));
  }

  // If two values share an ID, emplace keeps the first and ignores the later one.
  std::unordered_map<std::string, TCustomFieldValue*> values;
  for (TCustomFieldValue* value : FCustomFieldValueContainer.GetSingleFieldValues())
    values.emplace(UpperCase(value->GetID()), value);
  for (const TCustomFieldValue* value : ASource.FCustomFieldValueContainer.GetSingleFieldValues()) {
    if (value->IsEmptyValue())
      continue;
    // A source value without a counterpart here is skipped; merging adds no custom fields.
    auto found = values.find(UpperCase(value->GetID()));
    // a value of another class cannot carry this one: copying would keep only its null state
    if (found != values.end() && found->second->IsEmptyValue() && &found->second->ClassInfo() == &value->ClassInfo())
      found->second->Assign(*value);
  }
}

// ---- TContactHistory

void TContactHistory::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  // Saved as a copy before anything is assigned, because the declared fields include the contact's
  // ID and would overwrite it.
  const std::string contactId = FContactId;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TContactHistory*>(&ASource)) {
    AssignDeclaredFields(*source);
    FContactId = contactId;
  }
}

bool TContactHistory::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TContactHistory*>(&AObj);
  // A deleted entry matches nothing, not even an entry with the same content.
  if (!other || IsDeleted() || GetID() != other->GetID() || GetName() != other->GetName())
    return false;
  // the contact the entry belongs to is no part of its state: Assign keeps it
  TContactHistory same;
  // The other entry's fields are copied into a temporary object that then gets this entry's
  // contact ID, which takes that field out of the comparison. Entries of contacts "C1" and "C2"
  // that agree in the rest are thus equal, and neither of them is changed.
  same.AssignDeclaredFields(*other);
  same.FContactId = FContactId;
  return DeclaredFieldsEqual(same);
}

QUIL_DEFINE_CLASSES(TCustomContactClientLink, TContactClientLink, TClientContactLink, TContact, TContactImport,
                    TContactHistory);

} // namespace quil
