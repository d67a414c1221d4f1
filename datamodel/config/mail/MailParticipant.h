#pragma once
// One address of a mail: sender, recipient, copy, reply address and the like.

#include <cstdint>
#include <string>

#include "core/data/QuilData.h"

namespace quil {

QUIL_ENUM(TMailParticipantType, std::uint8_t, mptUnkown, mptSender, mptRecipient, mptCarbonCopy, mptBlindCarbonCopy,
          mptReplyTo, mptSenderOfMessage, mptReadConfirmationRecipient);

class TMailParticipant : public TQuilData {
  QUIL_RECORD(TMailParticipant, TQuilData, ObjectMapping{}, MappedTableName{"SYS_EMails_Out_Participants"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"ParticipantId", {dmoKeyField}}, Mapping{"ParticipantId"});
  // the mail the participant belongs to
  QUIL_PROPERTY(std::string, MailId, {}, Direct, Mapping{});
  // display name
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, Address, {}, Mapping{});
  QUIL_PROPERTY(TMailParticipantType, ParticipantType, TMailParticipantType::mptUnkown, Direct, Mapping{});

public:
  TMailParticipant() = default;
  // Everything stored directly; the participant is new (eaAdd).
  TMailParticipant(const std::string& AParticipantId, const std::string& AMailId, const std::string& AAddress,
                   const std::string& AName, TMailParticipantType AParticipantType);

  void Assign(const TObject& ASource) override;
  // Name, address, mail and type; the ID does not take part.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using TMailParticipantList = TObjectList<TMailParticipant>;

} // namespace quil
