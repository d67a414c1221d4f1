/*
 * Keeps a client-command record consistent with itself and decides whether it may run. The
 * repository relation receives the script's ID and its added or deleted state, while a change
 * inside the relation comes back through a subscription and marks the script edited. The
 * client-log option is held both as an enumerator and as its stored number, and either setter
 * updates both. IsRunnable builds on IsInitializedCorrectly, which also filters out a null script.
 */
#include "datamodel/assets/clientcommands/CCBaseData.h"

#include "core/data/QuilExceptions.h"
#include "core/data/UlvexCoreUtils.h"
#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/ObjectMapperAttributes.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

// Stored numbers of the client-log options; 3 is not used.
constexpr std::int32_t CLogOptionNumbers[] = {0, 2, 4, 1};

// The length difference is put into diff at the start, because the loop covers A alone: with A
// "abc" and B "abcd" each XOR gives 0, and only the initial 1 makes the result false.
bool SameSecret(std::string_view A, std::string_view B) noexcept {
  // compares every byte, so the time taken does not tell how much of a guess was right
  unsigned char diff = A.size() == B.size() ? 0 : 1;
  // Past the end of B a 0 stands in, so a shorter B is never read out of range.
  for (std::size_t i = 0; i < A.size(); ++i)
    diff |= static_cast<unsigned char>(A[i] ^ (i < B.size() ? B[i] : 0));
  return diff == 0;
}

} // namespace

TCCCustomData::TCCCustomData() {
  FACLObject.SetObjectType(TObjectType::otScript);
}

// Derived from the stored password, so there is no separate flag to keep in step.
bool TCCCustomData::GetIsPasswordRequired() const {
  return !IsEmptyStr(FPassword);
}

// With both rights off, IsRunnable refuses the record until UserCanExecute is set.
void TCCCustomData::AssignDefaultValues() {
  SetUserCanEdit(false);
  SetUserCanExecute(false);
}

void TCCCustomData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  // Runs before the type check, so a source of another class still hands over what the base class
  // can take.
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TCCCustomData*>(&ASource);
  if (!source)
    return;
  FLongDescription.Assign(source->FLongDescription);
  AssignDeclaredFields(*source);
  FACLObject.Assign(source->FACLObject);
}

// A deleted record equals nothing, not even itself. IDs are compared without regard to case, names
// and parent IDs exactly.
bool TCCCustomData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TCCCustomData*>(&AObj);
  return other && !IsDeleted() && SameText(GetID(), other->GetID()) && GetName() == other->GetName() &&
         GetParentId() == other->GetParentId() && DeclaredFieldsEqual(*other) &&
         GetLongDescriptionText() == other->GetLongDescriptionText();
}

TCCBaseData::TCCBaseData() {
  FRelationSubscription = FFileRepoRelation.OnChanged().Subscribe([this](TObject*) {
    // the relation's own notifications wait until the script has taken the edit
    FFileRepoRelation.BeginUpdate();
    // For a new or deleted script this call writes back into the relation, so the update bracket
    // has to enclose it.
    SetAction(TElementAction::eaEdit);
    FFileRepoRelation.EndUpdate();
  });
}

void TCCBaseData::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  // Reads GetAction instead of AValue, so the relation follows the state the inherited setter
  // settled on.
  if (IsDeleted() || GetAction() == TElementAction::eaAdd)
    FFileRepoRelation.SetAction(GetAction());
}

void TCCBaseData::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  FFileRepoRelation.SetID(AValue);
}

// The enumerator is the index into CLogOptionNumbers, so loStoreExtendedLogOnError, at index 2, is
// stored as 4.
void TCCBaseData::SetDoStoreClientLog(TCCStoreClientLogOption AValue) {
  FDoStoreClientLog = AValue;
  FOrdinalClientLogOption = CLogOptionNumbers[static_cast<int>(AValue)];
}

// Searches the table backwards from number to enumerator: 1 is found at index 3 and gives
// loStoreExtendedLogAlways. A number not in the table is kept as it is and leaves the enumerator
// unchanged.
void TCCBaseData::SetOrdinalClientLogOption(std::int32_t AValue) {
  FOrdinalClientLogOption = AValue;
  for (int i = 0; i < 4; ++i)
    if (CLogOptionNumbers[i] == AValue)
      FDoStoreClientLog = static_cast<TCCStoreClientLogOption>(i);
}

void TCCBaseData::AssignDefaultValues() {
  inherited::AssignDefaultValues();
  SetIsInteractive(false);
  SetIsQueryShortcut(false);
  SetIsActionBarShortcut(false);
  // Sets both forms, 1 and loStoreExtendedLogAlways, unlike the member defaults of 0 and
  // loStoreNever.
  SetOrdinalClientLogOption(1);
}

void TCCBaseData::Serialize(TSerializer& ASerializer) {
  if (!TSerializerObjectMapper::WriteToSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to write {} [{}]", ClassName(), GetID());
}

void TCCBaseData::Deserialize(TSerializer& ASerializer) {
  if (!TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to read {} [{}]", ClassName(), GetID());
}

// The null test has to stay first, since each later branch dereferences the script. Both versions
// start at 0, so a record that was never filled fails.
bool TCCBaseData::IsInitializedCorrectly(const TCCBaseData* AScript) {
  auto tracker = UlvexLogger()->TrackMethod("TCCBaseData.IsInitializedCorrectly");
  const char* error = nullptr;
  if (!AScript)
    error = "Script is not assigned";
  else if (IsEmptyStr(AScript->GetID()))
    error = "Script id is empty";
  else if (AScript->GetScriptVersion() < 1)
    error = "Script version is zero or less";
  else if (AScript->GetFileRepoVersion() < 1)
    error = "File repo version is zero or less";
  else if (IsEmptyStr(AScript->GetParentId()))
    error = "Folder id is empty";
  else if (AScript->GetFileRepoRelation().GetOwnerKind() != TQuilItemKind::aiCCScript)
    error = "OwnerKind of FileRepoRelation is not aiCCScript";
  if (!error)
    return true;
  // A logger that throws must not turn the answer false into an exception.
  try {
    UlvexLogger()->LogError(error);
  } catch (...) {
  }
  return false;
}

// The order matters: the first check guards the pointer for the rest. Without a stored password,
// APassword is ignored.
bool TCCBaseData::IsRunnable(const TCCBaseData* AScript, std::string_view APassword) {
  return IsInitializedCorrectly(AScript) && CExecutableStates.Contains(AScript->GetState()) &&
         AScript->GetUserCanExecute() &&
         (!AScript->GetIsPasswordRequired() || SameSecret(AScript->GetPassword(), APassword));
}

void TCCBaseData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  auto source = dynamic_cast<const TCCBaseData*>(&ASource);
  // checked first: a refused source must not leave half its values behind
  if (!source)
    throw EInvalidCast("Source is not of type: " + std::string(ClassName()));
  inherited::Assign(ASource);
  // Uses the setter so that the relation gets the ID too.
  SetID(source->GetID());
  AssignDeclaredFields(*source);
  FNewVersionComment.Assign(source->FNewVersionComment);
  FFileRepoRelation.Assign(source->FFileRepoRelation);
}

bool TCCBaseData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TCCBaseData*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other) &&
         FNewVersionComment.GetText() == other->FNewVersionComment.GetText() &&
         FFileRepoRelation.IsStateEqualTo(other->FFileRepoRelation);
}

QUIL_DEFINE_CLASSES(TCCCustomData, TCCBaseData);

} // namespace quil
