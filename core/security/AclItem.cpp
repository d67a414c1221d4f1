/*
 * Keeps an entry's privilege levels consistent and moves the entry to and from a serializer.
 * SetPrivileges adjusts the related levels and marks the entry edited. Assign goes through it too
 * but restores the action afterwards, while Deserialize writes the fields directly. An owner, when
 * set, answers for the entry's action.
 */
#include "core/security/AclItem.h"

#include "core/common/UpdateScope.h"
#include "core/serialization/Serializers.h"

namespace quil {

namespace {

using enum TAccessPrivilege;
using enum TAccessLevel;

// Indexed by Index(p), so the order must follow the enum's values. These are also the node names
// in stored data: a level saved under a different name reads back as alNone.
constexpr const char* PrivilegeNodeNames[] = {"None", "Edit", "Execute", "Visible"};

} // namespace

// With all levels at alNone, granting apEdit also grants apExecute and apVisible. Denying
// apExecute then sets apEdit to alDenied and leaves apVisible granted, and setting apVisible to
// alNone takes all three to alNone.
void TACLItem::SetPrivileges(TAccessPrivilege APrivilege, TAccessLevel AValue) {
  if (FPrivileges[Index(APrivilege)] == AValue)
    return;
  FPrivileges[Index(APrivilege)] = AValue;
  // one rule, written directly: it does not cascade further
  const bool withdrawn = AValue == alNone || AValue == alDenied;
  if (APrivilege == apVisible && withdrawn) {
    FPrivileges[Index(apEdit)] = AValue;
    FPrivileges[Index(apExecute)] = AValue;
  } else if (APrivilege == apEdit && AValue == alGranted) {
    FPrivileges[Index(apExecute)] = alGranted;
    FPrivileges[Index(apVisible)] = alGranted;
  } else if (APrivilege == apExecute && AValue == alGranted) {
    FPrivileges[Index(apVisible)] = alGranted;
  } else if (APrivilege == apExecute && withdrawn) {
    FPrivileges[Index(apEdit)] = AValue;
  }
  SetAction(TElementAction::eaEdit);
}

TElementAction TACLItem::GetAction() const {
  return FOwner ? FOwner->GetAction() : inherited::GetAction();
}

void TACLItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TACLItem*>(&ASource);
  if (!source || source == this)
    return;
  FAccessType = source->FAccessType;
  TUpdateScope update(*this);
  // A level that differs marks the entry edited in SetPrivileges, so the action held at this point
  // is put back after the loop.
  const TElementAction action = FAction;
  for (TAccessPrivilege p : AllAccessPrivileges)
    SetPrivileges(p, source->GetPrivileges(p));
  ForceAction(action);
}

void TACLItem::Serialize(TSerializer& ASerializer) {
  ASerializer.BeginObjectWrite(ClassName());
  ASerializer.AddString("Id", GetID());
  ASerializer.AddEnum("AccessType", FAccessType);
  ASerializer.AddString("Name", GetName());
  // For an entry with an owner this is the owner's action, not FAction.
  ASerializer.AddEnum("Action", GetAction());
  ASerializer.BeginObjectWrite("Privileges");
  for (TAccessPrivilege p : AllAccessPrivileges) {
    const char* node = PrivilegeNodeNames[Index(p)];
    ASerializer.BeginObjectWrite(node);
    ASerializer.AddEnum("AccessLevel", GetPrivileges(p));
    ASerializer.EndObjectWrite(node);
  }
  ASerializer.EndObjectWrite("Privileges");
  ASerializer.EndObjectWrite(ClassName());
}

void TACLItem::Deserialize(TSerializer& ASerializer) {
  if (!ASerializer.BeginObjectRead(ClassName()))
    return;
  // stored as read: loading marks nothing edited
  FID = ASerializer.GetString("Id", "");
  FHashCode = 0;
  if (!ASerializer.TryGetEnum("AccessType", FAccessType))
    FAccessType = TAccessType::atNotSpecified;
  FName = ASerializer.GetString("Name", "");
  TElementAction action = TElementAction::eaNone;
  ASerializer.TryGetEnum("Action", action);
  FAction = action;
  // Cleared first, so that a privilege with no node ends as alNone and not at its former level.
  // The levels read are stored without the SetPrivileges rules.
  FPrivileges.fill(alNone);
  if (ASerializer.BeginObjectRead("Privileges")) {
    for (TAccessPrivilege p : AllAccessPrivileges) {
      const char* node = PrivilegeNodeNames[Index(p)];
      if (!ASerializer.BeginObjectRead(node))
        continue;
      TAccessLevel level = alNone;
      ASerializer.TryGetEnum("AccessLevel", level);
      FPrivileges[Index(p)] = level;
      ASerializer.EndObjectRead(node);
    }
    ASerializer.EndObjectRead("Privileges");
  }
  ASerializer.EndObjectRead(ClassName());
}

QUIL_DEFINE_CLASSES(TACLItem);

} // namespace quil
