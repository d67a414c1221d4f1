/*
 * Holds what to send, in which format, under which condition and to whom. The recipient
 * collections are members of the action, and the subscriptions below link their changes back to
 * it.
 */
#pragma once
// Sends a report by e-mail.

#include <cstdint>
#include <string>

#include "core/serialization/ObjectMapperAttributes.h"
#include "model/inventory/AddresseeCollection.h"
#include "model/jobs/JobAction.h"

namespace quil {

QUIL_ENUM(TReportSendCondition, std::uint8_t, scAlways, scOnlyIfNotEmpty);
QUIL_ENUM(TReportExportFormat, std::uint8_t, efHtml, efExcel, efRTF, efPDF, efXML);

class TReportJobAction : public TJobAction {
  QUIL_RECORD(TReportJobAction, TJobAction, ObjectMapping{});
  // A new action sends only when the report is not empty; scAlways has to be chosen.
  QUIL_PROPERTY(TReportSendCondition, SendCondition, TReportSendCondition::scOnlyIfNotEmpty, Mapping{});
  QUIL_OBJECT(TAddresseeCollection, SendTo, (), Mapping{});
  QUIL_OBJECT(TAddresseeCollection, CCRecipient, (), Mapping{});
  QUIL_OBJECT(TAddresseeCollection, BCCRecipient, (), Mapping{});
  QUIL_PROPERTY(TReportExportFormat, ExportFormat, TReportExportFormat::efHtml, Mapping{});
  QUIL_PROPERTY(std::string, Subject, {}, Mapping{});

public:
  // A change of any of the three recipient lists marks the action edited.
  TReportJobAction();
  TQuilItemKind GetJobKind() const override { return TQuilItemKind::aiReportJob; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  void ResetAction() override;

private:
  // Declared after the recipient lists on purpose to be kept: members are destroyed in reverse
  // order, so the subscriptions go before the lists they were obtained from.
  TSubscription FSendToSubscription;
  TSubscription FCCSubscription;
  TSubscription FBCCSubscription;
};

} // namespace quil
