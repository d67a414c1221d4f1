/*
 * Copies and compares the helpdesk rule actions and checks the mail fields on their way in. Assign
 * first lets the base class copy, then takes its own fields only if a cast shows the source has
 * them. IsStateEqualTo compares texts ignoring case. Recipient texts are checked as a whole and
 * refused with an exception, while entries put straight into a recipient list pass through its
 * change handler, which removes invalid ones silently.
 */
#include "datamodel/assets/helpdeskrules/HDRuleActions.h"

#include "core/data/UlvexCoreUtils.h"
#include "core/lists/CollectionUpdater.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

// A lone CR or a lone LF counts; empty text has none.
bool HasLineBreak(std::string_view AText) {
  return AText.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

// The property name is pasted after F, so NewAssigneeId reaches the field FNewAssigneeId. The cast
// also accepts a descendant, hence the extra comparison of the ClassInfo addresses: only objects
// of exactly the same class can be equal.
#define QUIL_HD_CHANGE_ACTION_IMPL(CLASS, PROPERTY)                                                                    \
  void CLASS::Assign(const TObject& ASource) {                                                                         \
    inherited::Assign(ASource);                                                                                        \
    if (auto source = dynamic_cast<const CLASS*>(&ASource))                                                            \
      F##PROPERTY = source->F##PROPERTY;                                                                               \
  }                                                                                                                    \
  bool CLASS::IsStateEqualTo(const TQuilData& AObj) const {                                                            \
    auto other = dynamic_cast<const CLASS*>(&AObj);                                                                    \
    return other && &AObj.ClassInfo() == &ClassInfo() && SameText(F##PROPERTY, other->F##PROPERTY);                    \
  }

QUIL_HD_CHANGE_ACTION_IMPL(THDRuleActionChangeAssigneeData, NewAssigneeId)
QUIL_HD_CHANGE_ACTION_IMPL(THDRuleActionChangeCategoryData, NewCategoryId)
QUIL_HD_CHANGE_ACTION_IMPL(THDRuleActionChangeBuisnessImpactData, NewBuisnessImpactId)
QUIL_HD_CHANGE_ACTION_IMPL(THDRuleActionChangeStateData, NewStateId)
QUIL_HD_CHANGE_ACTION_IMPL(THDRuleActionChangeResolutionData, NewResolutionId)

#undef QUIL_HD_CHANGE_ACTION_IMPL

void THDRuleActionChangePriorityData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const THDRuleActionChangePriorityData*>(&ASource))
    FNewPriority = source->FNewPriority;
}

// Written out instead of using the macro because the priority is a number, which SameText cannot
// compare.
bool THDRuleActionChangePriorityData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDRuleActionChangePriorityData*>(&AObj);
  return other && &AObj.ClassInfo() == &ClassInfo() && FNewPriority == other->FNewPriority;
}

// The length is counted in bytes: 254 still pass, 255 do not.
bool IsValidRecipientAddress(std::string_view AText) {
  return !IsEmptyStr(AText) && !HasLineBreak(AText) && AText.size() <= 254 && IsValidEmail(AText);
}

THDRuleActionSendEmailData::THDRuleActionSendEmailData() {
  // Sorting lets dupIgnore find duplicates, and without case sensitivity an entry differing only
  // in case is dropped as one.
  for (TStringList& list : FRecipientLists) {
    list.SetSorted(true);
    list.SetCaseSensitive(false);
    list.SetDuplicates(TDuplicates::dupIgnore);
    list.SetDelimiter(';');
    // The handler captures this, which is sound because the lists are members and end with the
    // object.
    list.SetOnChange([this](TStringList& ASender) { DropInvalidRecipients(ASender); });
  }
}

void THDRuleActionSendEmailData::DropInvalidRecipients(TStringList& AList) {
  // Each Delete changes the list and can call the handler again; the flag, shared by the three
  // lists, ends that nested call at once.
  if (FDropping)
    return;
  FDropping = true;
  // Runs backwards so that a deletion does not shift entries still to be visited: after removing
  // index 2, indexes 0 and 1 are unchanged.
  for (int i = AList.Count() - 1; i >= 0; --i)
    if (!IsValidRecipientAddress(AList[i]))
      AList.Delete(i);
  FDropping = false;
}

void THDRuleActionSendEmailData::SetRecipientText(TRecipients AKind, const std::string& AValue) {
  // parsed into a scratch list first, so that a refused text leaves the recipients as they were
  TStringList parsed;
  parsed.SetDelimiter(';');
  parsed.SetDelimitedText(AValue);
  for (int i = 0; i < parsed.Count(); ++i)
    if (!IsValidRecipientAddress(parsed[i]))
      throw EArgumentException::CreateFmt("Not a valid recipient address: \"{}\"", parsed[i]);
  // Checks the raw text as well, since a line break between entries may be gone once the text is
  // split.
  if (HasLineBreak(AValue))
    throw EArgumentException("A recipient address must not contain a line break");
  // The list sorts and drops duplicates, so the entries b;a read back as a;b. An empty text has no
  // entry to refuse and empties the list.
  GetRecipientList(AKind).SetDelimitedText(AValue);
}

void THDRuleActionSendEmailData::SetSubject(const std::string& AValue) {
  if (HasLineBreak(AValue))
    throw EArgumentException("The subject must not contain a line break");
  FSubject = AValue;
}

void THDRuleActionSendEmailData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const THDRuleActionSendEmailData*>(&ASource);
  if (!source)
    return;
  FSubject = source->FSubject;
  // The indexes are the values of TRecipients: 0 SendTo, 1 SendCC, 2 SendBCC.
  for (int i = 0; i < 3; ++i)
    FRecipientLists[i].Assign(source->FRecipientLists[i]);
  FBody.Assign(source->FBody);
}

bool THDRuleActionSendEmailData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDRuleActionSendEmailData*>(&AObj);
  if (!other || &AObj.ClassInfo() != &ClassInfo() || !SameText(FSubject, other->FSubject))
    return false;
  // As the lists are sorted, the order in which recipients were added makes no difference here.
  for (int i = 0; i < 3; ++i)
    if (!SameText(FRecipientLists[i].GetDelimitedText(), other->FRecipientLists[i].GetDelimitedText()))
      return false;
  return SameText(GetBodyText(), other->GetBodyText());
}

void THDRuleActionSendEmailTemplateRecipients::SetNotificationInfo(const std::string& AValue) {
  if (HasLineBreak(AValue))
    throw EArgumentException("The notification info must not contain a line break");
  FNotificationInfo = AValue;
}

void THDRuleActionSendEmailTemplateRecipients::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  // ParentId and ID are not copied here; only the inherited Assign could carry them over.
  if (auto source = dynamic_cast<const THDRuleActionSendEmailTemplateRecipients*>(&ASource)) {
    FNotificationType = source->FNotificationType;
    FNotificationInfo = source->FNotificationInfo;
  }
}

bool THDRuleActionSendEmailTemplateRecipients::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDRuleActionSendEmailTemplateRecipients*>(&AObj);
  // ParentId and ID are left out, so two recipients with the same type and info are equal whatever
  // their IDs.
  return other && FNotificationType == other->FNotificationType &&
         SameText(FNotificationInfo, other->FNotificationInfo);
}

void THDRuleActionSendEmailTemplateData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const THDRuleActionSendEmailTemplateData*>(&ASource);
  if (!source)
    return;
  FTemplateId = source->FTemplateId;
  // The list owns its recipients, so it is updated from the source's through the updater; sharing
  // the pointers would give each recipient two owners.
  TCollectionUpdater<THDRuleActionSendEmailTemplateRecipients>::UpdateSingleList(source->FRecipients, FRecipients,
                                                                                 AllUpdateActions);
}

bool THDRuleActionSendEmailTemplateData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDRuleActionSendEmailTemplateData*>(&AObj);
  // The counts are compared before the loop, which indexes both lists with the same i.
  if (!other || &AObj.ClassInfo() != &ClassInfo() || !SameText(FTemplateId, other->FTemplateId) ||
      FRecipients.Count() != other->FRecipients.Count())
    return false;
  // Compares by position: recipients A, B against B, A already differ at index 0.
  for (std::size_t i = 0; i < FRecipients.Count(); ++i)
    if (!FRecipients[i]->IsStateEqualTo(*other->FRecipients[i]))
      return false;
  return true;
}

QUIL_DEFINE_CLASSES(THDRuleActionChangePriorityData, THDRuleActionSendEmailData,
                    THDRuleActionSendEmailTemplateRecipients, THDRuleActionSendEmailTemplateData,
                    THDRuleActionChangeAssigneeData, THDRuleActionChangeCategoryData,
                    THDRuleActionChangeBuisnessImpactData, THDRuleActionChangeStateData,
                    THDRuleActionChangeResolutionData);

} // namespace quil
