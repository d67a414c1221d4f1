#pragma once
// One failed mail operation: the failed mail's ID, the account and protocol, and the error.

#include <cstdint>
#include <string>

#include "core/data/QuilData.h"
#include "datamodel/config/serversections/ServerSections.h"

namespace quil {

QUIL_ENUM(TMailType, std::uint8_t, mtUnknown, mtPop3, mtImap4, mtSmtp);

class TMailError : public TQuilData {
  QUIL_RECORD(TMailError, TQuilData, ObjectMapping{}, MappedTableName{"SYS_EMails_Out_Queue_Errors"});
  using enum TDatabaseMappingOption;
  // the failed mail's ID
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"MailId", {dmoKeyField}}, Mapping{"MailId"});
  QUIL_OBJECT(TMailbox, MailBox, (), SerializationMapping{});
  // the protocol that failed
  QUIL_PROPERTY(TMailType, ErrorType, TMailType::mtUnknown, Direct, SerializationMapping{});
  QUIL_PROPERTY(std::int32_t, ErrorCode, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ErrorMessage, {}, Direct, DatabaseMapping{"ErrorMessage", {dmoSetNullIfEmpty}}, Mapping{});
  QUIL_PROPERTY(TDateTime, Date, 0.0, Direct, AsDateTime, Mapping{});

public:
  // Only from another error: any other source raises EConvertError and changes nothing.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
