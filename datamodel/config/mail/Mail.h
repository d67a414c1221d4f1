#pragma once
// One mail of the outgoing queue: its header, texts, attachments and category.

#include <cstdint>
#include <string>

#include "core/data/QuilData.h"
#include "datamodel/config/mail/MailAttachment.h"
#include "datamodel/config/mail/MailHeader.h"
#include "datamodel/config/mail/MailParticipant.h"

namespace quil {

QUIL_ENUM(TMailCategory, std::uint8_t, mcUndefined, mcPublicComment, mcNotificationMail, mcResubmission,
          mcEscalationMail, mcInfoMail, mcReport);

class TMail : public TQuilData {
  QUIL_RECORD(TMail, TQuilData, ObjectMapping{}, MappedTableName{"VW_EMails_Out_Queue_WithErrorDates"},
              MappedWriteTableName{"SYS_EMails_Out_Queue"});
  using enum TDatabaseMappingOption;
  // the header's ID
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"Id", {dmoKeyField}}, Mapping{});
  QUIL_OBJECT(TMailHeader, Header, ());
  QUIL_PROPERTY_SETTER(std::string, TextPlain, {}, Mapping{});
  QUIL_PROPERTY_SETTER(std::string, TextHtml, {}, Mapping{});
  QUIL_PROPERTY_READONLY(bool, HasPlainText, false);
  QUIL_PROPERTY_READONLY(bool, HasHtmlText, false);
  QUIL_PROPERTY_GETTER(std::string, Text);
  QUIL_OBJECT(TMailAttachmentList, Attachments, (true), Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, MessageID, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Subject, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, MailboxID, Mapping{});
  QUIL_PROPERTY_ACCESSORS(TDateTime, Date, AsDateTime, Mapping{});
  QUIL_OBJECT_VIA(TMailParticipant, From, GetFrom, MappingAggregation{"From", "Id", false});
  QUIL_OBJECT_VIA(TMailParticipant, Sender, GetSender);
  QUIL_OBJECT_VIA(TMailParticipant, ReadConfirmationRecipient, GetReadConfirmationRecipient);
  QUIL_OBJECT_VIA(TMailParticipantList, Receipients, GetReceipients, Mapping{});
  QUIL_OBJECT_VIA(TMailParticipantList, CC, GetCC, Mapping{});
  QUIL_OBJECT_VIA(TMailParticipantList, BCC, GetBCC, Mapping{});
  QUIL_OBJECT_VIA(TMailParticipantList, ReplyTo, GetReplyTo, Mapping{});
  QUIL_PROPERTY_GETTER(std::string, FromAddress);
  QUIL_PROPERTY_GETTER(std::string, FromName);
  QUIL_PROPERTY(TMailCategory, Category, TMailCategory::mcUndefined, Direct, Mapping{});

public:
  const std::string& GetID() const override { return FHeader.GetID(); }
  // Also stamps the header's participants.
  void SetID(const std::string& AValue) override {
    FHeader.SetID(AValue);
    FHashCode = 0;
  }

  // HTML when the mail has some, else the plain text.
  std::string GetText() const { return FHasHtmlText ? FTextHtml : FTextPlain; }

  const std::string& GetMessageID() const { return FHeader.GetMessageID(); }
  void SetMessageID(const std::string& AValue) { FHeader.SetMessageID(AValue); }
  const std::string& GetSubject() const { return FHeader.GetSubject(); }
  void SetSubject(const std::string& AValue) { FHeader.SetSubject(AValue); }
  const std::string& GetMailboxID() const { return FHeader.GetMailboxID(); }
  void SetMailboxID(const std::string& AValue) { FHeader.SetMailboxID(AValue); }
  TDateTime GetDate() const { return FHeader.GetDate(); }
  void SetDate(TDateTime AValue) { FHeader.SetDate(AValue); }
  TMailParticipant& GetFrom() { return FHeader.GetFrom(); }
  const TMailParticipant& GetFrom() const { return FHeader.GetFrom(); }
  TMailParticipant& GetSender() { return FHeader.GetSender(); }
  const TMailParticipant& GetSender() const { return FHeader.GetSender(); }
  TMailParticipant& GetReadConfirmationRecipient() { return FHeader.GetReadConfirmationRecipient(); }
  const TMailParticipant& GetReadConfirmationRecipient() const { return FHeader.GetReadConfirmationRecipient(); }
  TMailParticipantList& GetReceipients() { return FHeader.GetReceipients(); }
  const TMailParticipantList& GetReceipients() const { return FHeader.GetReceipients(); }
  TMailParticipantList& GetCC() { return FHeader.GetCC(); }
  const TMailParticipantList& GetCC() const { return FHeader.GetCC(); }
  TMailParticipantList& GetBCC() { return FHeader.GetBCC(); }
  const TMailParticipantList& GetBCC() const { return FHeader.GetBCC(); }
  TMailParticipantList& GetReplyTo() { return FHeader.GetReplyTo(); }
  const TMailParticipantList& GetReplyTo() const { return FHeader.GetReplyTo(); }
  std::string GetFromAddress() const { return FHeader.GetFromAddress(); }
  std::string GetFromName() const { return FHeader.GetFromName(); }

  // Also bracket the header, so that loading a mail marks nothing in it.
  void BeginUpdate() override;
  void EndUpdate() override;
  // From a mail: texts, header, attachments and category; from a header: the header only.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // After a failed send: tells every attachment.
  void MailSendFailedNotification();
};

// Files the participant into the mail by its type: the single participants are assigned from
// it, the lists get a clone. A participant of no known type is logged and left out.
void AssignParticipantToMail(const TMailParticipant& AParticipant, TMail& AMail);

} // namespace quil
