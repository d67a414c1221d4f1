#pragma once
// The actions a helpdesk rule runs on a ticket: six that set one ticket attribute, a free
// e-mail and a templated notification. They travel in the rule's XML only.

#include <cstdint>
#include <string>

#include "core/data/QuilData.h"
#include "datamodel/config/UlvexConfig.h"
#include "datamodel/config/helpdeskdata/HelpdeskRuleAction.h"
#include "platform/rtl/Classes.h"

namespace quil {

#define QUIL_HD_CHANGE_ACTION(CLASS, PROPERTY)                                                                         \
  class CLASS : public THDRuleActionData {                                                                             \
    QUIL_RECORD(CLASS, THDRuleActionData, ObjectMapping{});                                                            \
    QUIL_PROPERTY(std::string, PROPERTY, {}, Direct, SerializationMapping{});                                          \
                                                                                                                       \
  public:                                                                                                              \
    void Assign(const TObject& ASource) override;                                                                      \
    bool IsStateEqualTo(const TQuilData& AObj) const override;                                                         \
  }

QUIL_HD_CHANGE_ACTION(THDRuleActionChangeAssigneeData, NewAssigneeId);
QUIL_HD_CHANGE_ACTION(THDRuleActionChangeCategoryData, NewCategoryId);
QUIL_HD_CHANGE_ACTION(THDRuleActionChangeBuisnessImpactData, NewBuisnessImpactId);
QUIL_HD_CHANGE_ACTION(THDRuleActionChangeStateData, NewStateId);
QUIL_HD_CHANGE_ACTION(THDRuleActionChangeResolutionData, NewResolutionId);

#undef QUIL_HD_CHANGE_ACTION

class THDRuleActionChangePriorityData : public THDRuleActionData {
  QUIL_RECORD(THDRuleActionChangePriorityData, THDRuleActionData, ObjectMapping{});
  QUIL_PROPERTY(std::uint8_t, NewPriority, 0, Direct, SerializationMapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Whether the text can stand as one recipient of a mail: a plausible address without line
// breaks.
bool IsValidRecipientAddress(std::string_view AText);

// A free e-mail. Addresses with line breaks or of a malformed form are refused by the text
// properties and the subject, and never kept in the recipient lists, so that nothing read
// here can add headers to the mail.
class THDRuleActionSendEmailData : public THDRuleActionData {
  QUIL_RECORD(THDRuleActionSendEmailData, THDRuleActionData, ObjectMapping{});
  QUIL_OBJECT_VIA(TStringList, Recipients, GetRecipients, SerializationMapping{});
  QUIL_PROPERTY_VIA(std::string, RecipientsText, GetRecipientsText, SetRecipientsText);
  QUIL_OBJECT_VIA(TStringList, CCRecipients, GetCCRecipients, SerializationMapping{});
  QUIL_PROPERTY_VIA(std::string, CCRecipientsText, GetCCRecipientsText, SetCCRecipientsText);
  QUIL_OBJECT_VIA(TStringList, BCCRecipients, GetBCCRecipients, SerializationMapping{});
  QUIL_PROPERTY_VIA(std::string, BCCRecipientsText, GetBCCRecipientsText, SetBCCRecipientsText);
  // SetSubject raises EArgumentException, changing nothing, for a subject with a line break.
  QUIL_PROPERTY_SETTER(std::string, Subject, {}, SerializationMapping{});
  QUIL_OBJECT(TStringList, Body, (), SerializationMapping{});
  QUIL_PROPERTY_VIA(std::string, BodyText, GetBodyText, SetBodyText);

public:
  enum class TRecipients : std::uint8_t { SendTo, SendCC, SendBCC };

  THDRuleActionSendEmailData();
  TStringList& GetRecipientList(TRecipients AKind) { return FRecipientLists[static_cast<int>(AKind)]; }
  const TStringList& GetRecipientList(TRecipients AKind) const { return FRecipientLists[static_cast<int>(AKind)]; }
  TStringList& GetRecipients() { return GetRecipientList(TRecipients::SendTo); }
  TStringList& GetCCRecipients() { return GetRecipientList(TRecipients::SendCC); }
  TStringList& GetBCCRecipients() { return GetRecipientList(TRecipients::SendBCC); }
  std::string GetRecipientsText() const { return GetRecipientList(TRecipients::SendTo).GetDelimitedText(); }
  std::string GetCCRecipientsText() const { return GetRecipientList(TRecipients::SendCC).GetDelimitedText(); }
  std::string GetBCCRecipientsText() const { return GetRecipientList(TRecipients::SendBCC).GetDelimitedText(); }
  // Raise EArgumentException, changing nothing, for an entry that is no valid address.
  void SetRecipientsText(const std::string& AValue) { SetRecipientText(TRecipients::SendTo, AValue); }
  void SetCCRecipientsText(const std::string& AValue) { SetRecipientText(TRecipients::SendCC, AValue); }
  void SetBCCRecipientsText(const std::string& AValue) { SetRecipientText(TRecipients::SendBCC, AValue); }
  void SetRecipientText(TRecipients AKind, const std::string& AValue);
  std::string GetBodyText() const { return FBody.GetText(); }
  void SetBodyText(const std::string& AValue) { FBody.SetText(AValue); }

  bool IsMultipleActionsAllowed() const override { return true; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void DropInvalidRecipients(TStringList& AList);
  TStringList FRecipientLists[3];
  bool FDropping = false;
};

// One recipient of a templated notification: a group, an address or a user, by its type.
class THDRuleActionSendEmailTemplateRecipients : public TQuilData {
  QUIL_RECORD(THDRuleActionSendEmailTemplateRecipients, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, SerializationMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, SerializationMapping{"Id"});
  QUIL_PROPERTY(THDNotificationType, NotificationType, THDNotificationType::ntCurrentAssignee, Direct,
                SerializationMapping{});
  // SetNotificationInfo raises EArgumentException, changing nothing, for a line break.
  QUIL_PROPERTY_SETTER(std::string, NotificationInfo, {}, SerializationMapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class THDRuleActionSendEmailTemplateData : public THDRuleActionData {
  QUIL_RECORD(THDRuleActionSendEmailTemplateData, THDRuleActionData, ObjectMapping{});
  QUIL_PROPERTY(std::string, TemplateId, {}, Direct, SerializationMapping{});
  QUIL_OBJECT(TObjectList<THDRuleActionSendEmailTemplateRecipients>, Recipients, (true), SerializationMapping{});

public:
  bool IsMultipleActionsAllowed() const override { return true; }
  void Assign(const TObject& ASource) override;
  // Recipients in the same order.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
