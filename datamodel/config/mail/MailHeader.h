#pragma once
// The header part of a mail: identifiers, date, subject and participants. Persisted only as
// part of its mail.

#include <cstdint>
#include <string>

#include "core/data/QuilData.h"
#include "datamodel/config/mail/MailParticipant.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

class TMailHeader : public TQuilData {
  QUIL_RECORD(TMailHeader, TQuilData);
  QUIL_PROPERTY(std::string, MessageID, {}, Direct);
  QUIL_PROPERTY(TDateTime, Date, 0.0, Direct, AsDateTime);
  QUIL_PROPERTY(std::string, Subject, {}, Direct);
  // the mail account (TMailbox) of the mail
  QUIL_PROPERTY(std::string, MailboxID, {}, Direct);
  QUIL_OBJECT(TMailParticipant, From, ());
  QUIL_OBJECT(TMailParticipant, Sender, ());
  QUIL_OBJECT(TMailParticipant, ReadConfirmationRecipient, ());
  // the To list
  QUIL_OBJECT(TMailParticipantList, Receipients, (true));
  QUIL_OBJECT(TMailParticipantList, CC, (true));
  QUIL_OBJECT(TMailParticipantList, BCC, (true));
  QUIL_OBJECT(TMailParticipantList, ReplyTo, (true));
  // the mailbox's unique message number
  QUIL_PROPERTY(std::int64_t, UID, 0, Direct);
  QUIL_PROPERTY_GETTER(std::string, FromAddress);
  QUIL_PROPERTY_GETTER(std::string, FromName);

public:
  // From, Sender and ReadConfirmationRecipient with new IDs of their own.
  TMailHeader();

  std::string GetFromAddress() const { return FFrom.GetAddress(); }
  std::string GetFromName() const { return FFrom.GetName(); }
  std::string GetUIDAsString() const { return std::to_string(FUID); }

  // A new ID (compared case-sensitively) marks the header edited and becomes the MailId of
  // every participant it holds.
  void SetID(const std::string& AValue) override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
