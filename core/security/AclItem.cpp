#include "core/security/AclItem.h"

#include "core/common/UpdateScope.h"
#include "core/serialization/Serializers.h"

namespace quil {

namespace {

using enum TAccessPrivilege;
using enum TAccessLevel;

constexpr const char* PrivilegeNodeNames[] = {"None", "Edit", "Execute", "Visible"};

} // namespace

void TACLItem::SetPrivileges(TAccessPrivilege APrivilege, TAccessLevel AValue) {
  if (FPrivileges[Index(APrivilege)] == AValue) return;
  FPrivileges[Index(APrivilege)] = AValue;
  // one rule, written directly: it does not cascade further
  const bool LWithdrawn = AValue == alNone || AValue == alDenied;
  if (APrivilege == apVisible && LWithdrawn) {
    FPrivileges[Index(apEdit)] = AValue;
    FPrivileges[Index(apExecute)] = AValue;
  } else if (APrivilege == apEdit && AValue == alGranted) {
    FPrivileges[Index(apExecute)] = alGranted;
    FPrivileges[Index(apVisible)] = alGranted;
  } else if (APrivilege == apExecute && AValue == alGranted) {
    FPrivileges[Index(apVisible)] = alGranted;
  } else if (APrivilege == apExecute && LWithdrawn) {
    FPrivileges[Index(apEdit)] = AValue;
  }
  SetAction(TElementAction::eaEdit);
}

TElementAction TACLItem::GetAction() const { return FOwner ? FOwner->GetAction() : inherited::GetAction(); }

void TACLItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TACLItem*>(&ASource);
  if (!LSource || LSource == this) return;
  FAccessType = LSource->FAccessType;
  TUpdateScope LUpdate(*this);
  const TElementAction LAction = FAction;
  for (TAccessPrivilege p : AllAccessPrivileges) SetPrivileges(p, LSource->GetPrivileges(p));
  ForceAction(LAction);
}

void TACLItem::Serialize(TSerializer& ASerializer) {
  ASerializer.BeginObjectWrite(ClassName());
  ASerializer.AddString("Id", GetID());
  ASerializer.AddEnum("AccessType", FAccessType);
  ASerializer.AddString("Name", GetName());
  ASerializer.AddEnum("Action", GetAction());
  ASerializer.BeginObjectWrite("Privileges");
  for (TAccessPrivilege p : AllAccessPrivileges) {
    const char* LNode = PrivilegeNodeNames[Index(p)];
    ASerializer.BeginObjectWrite(LNode);
    ASerializer.AddEnum("AccessLevel", GetPrivileges(p));
    ASerializer.EndObjectWrite(LNode);
  }
  ASerializer.EndObjectWrite("Privileges");
  ASerializer.EndObjectWrite(ClassName());
}

void TACLItem::Deserialize(TSerializer& ASerializer) {
  if (!ASerializer.BeginObjectRead(ClassName())) return;
  // stored as read: loading marks nothing edited
  FID = ASerializer.GetString("Id", "");
  FHashCode = 0;
  if (!ASerializer.TryGetEnum("AccessType", FAccessType)) FAccessType = TAccessType::atNotSpecified;
  FName = ASerializer.GetString("Name", "");
  TElementAction LAction = TElementAction::eaNone;
  ASerializer.TryGetEnum("Action", LAction);
  FAction = LAction;
  FPrivileges.fill(alNone);
  if (ASerializer.BeginObjectRead("Privileges")) {
    for (TAccessPrivilege p : AllAccessPrivileges) {
      const char* LNode = PrivilegeNodeNames[Index(p)];
      if (!ASerializer.BeginObjectRead(LNode)) continue;
      TAccessLevel LLevel = alNone;
      ASerializer.TryGetEnum("AccessLevel", LLevel);
      FPrivileges[Index(p)] = LLevel;
      ASerializer.EndObjectRead(LNode);
    }
    ASerializer.EndObjectRead("Privileges");
  }
  ASerializer.EndObjectRead(ClassName());
}

QUIL_DEFINE_CLASSES(TACLItem);

} // namespace quil
