/*
 * Defines the rollout call: its function code, its XML serializer and, for each action, the pair
 * of request and answer buffers. An action's name ties the parts together: RegisterAllActions
 * enters it with a factory, and creating the buffers for that name is meant to yield objects whose
 * FAction holds the same text. Requests and answers share one way of reading and writing, in which
 * the base class handles its part and the object mapper the rest. A new action with classes of its
 * own therefore needs its constructors, its registration and its entries in the class list at the
 * end.
 */
#include "launcher/RolloutTemplatesDataCall.h"

#include "core/data/QuilExceptions.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"

#include <type_traits>

namespace quil::launcher {

namespace {

// Holds one request and one answer for a single action. The classes made for one action set
// FAction in their own constructors; the plain ones serve several actions and have to be given the
// name.
template <class TRequestClass, class TAnswerClass>
class TRolloutBuffers final : public TBaseBufferCollection {
public:
  explicit TRolloutBuffers(const std::string& AAction) {
    // The choice is made at compile time because the two kinds are constructed differently; an
    // ordinary "if" would also compile the default construction for the plain class.
    if constexpr (std::is_same_v<TRequestClass, TPlainRolloutRequest>)
      FRequest = std::make_unique<TPlainRolloutRequest>(AAction);
    else
      FRequest = std::make_unique<TRequestClass>();
    if constexpr (std::is_same_v<TAnswerClass, TPlainRolloutAnswer>)
      FAnswer = std::make_unique<TPlainRolloutAnswer>(AAction);
    else
      FAnswer = std::make_unique<TAnswerClass>();
  }
};

// Pairs the action name with a factory that makes new buffers at each call, so calls share no
// data. The lambda keeps only the pointer AAction, so the text must outlive the registration, as
// the string literals below do.
template <class TRequestClass, class TAnswerClass>
TBaseBufferCollectionClass Buffers(const char* AAction) {
  return {AAction, [AAction] { return std::make_unique<TRolloutBuffers<TRequestClass, TAnswerClass>>(AAction); }};
}

} // namespace

// The base part is written before the mapped fields, and Deserialize reads in the same order;
// change both together. A mapper failure comes as false and is turned into an exception here, so
// that an incomplete request does not pass as written.
void TRolloutCallRequest::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Serialize(ASerializer);
  if (!TSerializerObjectMapper::WriteToSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to write {}", ClassName());
}

// On failure the object may already hold the base part, so it should not be used after the
// exception.
void TRolloutCallRequest::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Deserialize(ASerializer);
  if (!TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to read {}", ClassName());
}

// Same order and error handling as for requests, on top of the answer's own base class.
void TRolloutCallAnswer::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLAnswer::Serialize(ASerializer);
  if (!TSerializerObjectMapper::WriteToSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to write {}", ClassName());
}

// Mirrors the answer's Serialize: base part first, then the mapped fields.
void TRolloutCallAnswer::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLAnswer::Deserialize(ASerializer);
  if (!TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to read {}", ClassName());
}

// The text here must match the name in RegisterAllActions letter for letter, and so for each
// constructor below. There is no answer class for this action, as it is registered with the plain
// answer.
TChangeRolloutStatus_Request::TChangeRolloutStatus_Request() {
  FAction = "ChangeRolloutStatus";
}
TLinkRolloutTemplateToClients_Request::TLinkRolloutTemplateToClients_Request() {
  FAction = "LinkRolloutTemplateToClients";
}
TLinkRolloutTemplateToClients_Answer::TLinkRolloutTemplateToClients_Answer() {
  FAction = "LinkRolloutTemplateToClients";
}
TLoadClientRolloutConfigDetails_Request::TLoadClientRolloutConfigDetails_Request() {
  FAction = "LoadClientRolloutConfigDetails";
}
TLoadClientRolloutConfigDetails_Answer::TLoadClientRolloutConfigDetails_Answer() {
  FAction = "LoadClientRolloutConfigDetails";
}
// Only the answer has a class of its own; the request is a TPlainRolloutRequest that gets the
// action name from TRolloutBuffers.
TLoadOsdStatus_Answer::TLoadOsdStatus_Answer() {
  FAction = "LoadOsdStatus";
}
TLoadRolloutJobLogDetails_Request::TLoadRolloutJobLogDetails_Request() {
  FAction = "LoadRolloutJobLogDetails";
}
TLoadRolloutJobLogDetails_Answer::TLoadRolloutJobLogDetails_Answer() {
  FAction = "LoadRolloutJobLogDetails";
}
TLoadRolloutTemplates_Answer::TLoadRolloutTemplates_Answer() {
  FAction = "LoadRolloutTemplates";
}
TLoadRolloutTemplatesDetails_Request::TLoadRolloutTemplatesDetails_Request() {
  FAction = "LoadRolloutTemplatesDetails";
}
TLoadRolloutTemplatesDetails_Answer::TLoadRolloutTemplatesDetails_Answer() {
  FAction = "LoadRolloutTemplatesDetails";
}
TReportRolloutJobExecState_Request::TReportRolloutJobExecState_Request() {
  FAction = "ReportRolloutJobExecState";
}
TReportRolloutJobExecState_Answer::TReportRolloutJobExecState_Answer() {
  FAction = "ReportRolloutJobExecState";
}
TSaveRolloutTemplates_Request::TSaveRolloutTemplates_Request() {
  FAction = "SaveRolloutTemplates";
}
TLoadBootImageCompatibility_Answer::TLoadBootImageCompatibility_Answer() {
  FAction = "LoadBootImageCompatibility";
}
TLoadComputerNameByMac_Request::TLoadComputerNameByMac_Request() {
  FAction = "LoadComputerNameByMac";
}
TLoadComputerNameByMac_Answer::TLoadComputerNameByMac_Answer() {
  FAction = "LoadComputerNameByMac";
}
TLoadDomainJoinCredentials_Answer::TLoadDomainJoinCredentials_Answer() {
  FAction = "LoadDomainJoinCredentials";
}

// The serializer is given as a factory, so a new one can be made whenever it is needed.
TRolloutTemplatesDataCall::TRolloutTemplatesDataCall() {
  SetFunctionCode(std::string(CRolloutTemplatesDataCallId));
  SetSerializerClass([] { return std::make_unique<TXmlSerializer>(); });
}

// Lists twelve actions, each with its request class first and its answer class second. Swapping
// the two would give FRequest an object of the answer's type.
void TRolloutTemplatesDataCall::RegisterAllActions() {
  // The caller asks for this request by its class, so the class named here and the one in
  // ChangeRolloutStatus of TLauncherServerRequests must stay the same.
  RegisterActionBufferCollection(Buffers<TChangeRolloutStatus_Request, TPlainRolloutAnswer>("ChangeRolloutStatus"));
  RegisterActionBufferCollection(Buffers<TLinkRolloutTemplateToClients_Request, TLinkRolloutTemplateToClients_Answer>(
      "LinkRolloutTemplateToClients"));
  RegisterActionBufferCollection(
      Buffers<TLoadClientRolloutConfigDetails_Request, TLoadClientRolloutConfigDetails_Answer>(
          "LoadClientRolloutConfigDetails"));
  // The plain request stands where an action has no request class of its own; three more
  // registrations below use it the same way.
  RegisterActionBufferCollection(Buffers<TPlainRolloutRequest, TLoadOsdStatus_Answer>("LoadOsdStatus"));
  RegisterActionBufferCollection(
      Buffers<TLoadRolloutJobLogDetails_Request, TLoadRolloutJobLogDetails_Answer>("LoadRolloutJobLogDetails"));
  RegisterActionBufferCollection(Buffers<TPlainRolloutRequest, TLoadRolloutTemplates_Answer>("LoadRolloutTemplates"));
  RegisterActionBufferCollection(Buffers<TLoadRolloutTemplatesDetails_Request, TLoadRolloutTemplatesDetails_Answer>(
      "LoadRolloutTemplatesDetails"));
  RegisterActionBufferCollection(
      Buffers<TReportRolloutJobExecState_Request, TReportRolloutJobExecState_Answer>("ReportRolloutJobExecState"));
  // Like ChangeRolloutStatus, this has a request class of its own but takes the plain answer.
  RegisterActionBufferCollection(Buffers<TSaveRolloutTemplates_Request, TPlainRolloutAnswer>("SaveRolloutTemplates"));
  RegisterActionBufferCollection(
      Buffers<TPlainRolloutRequest, TLoadBootImageCompatibility_Answer>("LoadBootImageCompatibility"));
  RegisterActionBufferCollection(
      Buffers<TLoadComputerNameByMac_Request, TLoadComputerNameByMac_Answer>("LoadComputerNameByMac"));
  RegisterActionBufferCollection(
      Buffers<TPlainRolloutRequest, TLoadDomainJoinCredentials_Answer>("LoadDomainJoinCredentials"));
}

// Names the two base classes, the classes made for single actions and the call itself.
QUIL_DEFINE_CLASSES(TRolloutCallRequest, TRolloutCallAnswer, TChangeRolloutStatus_Request,
                    TLinkRolloutTemplateToClients_Request, TLinkRolloutTemplateToClients_Answer,
                    TLoadClientRolloutConfigDetails_Request, TLoadClientRolloutConfigDetails_Answer,
                    TLoadOsdStatus_Answer, TLoadRolloutJobLogDetails_Request, TLoadRolloutJobLogDetails_Answer,
                    TLoadRolloutTemplates_Answer, TLoadRolloutTemplatesDetails_Request,
                    TLoadRolloutTemplatesDetails_Answer, TReportRolloutJobExecState_Request,
                    TReportRolloutJobExecState_Answer, TSaveRolloutTemplates_Request,
                    TLoadBootImageCompatibility_Answer, TLoadComputerNameByMac_Request, TLoadComputerNameByMac_Answer,
                    TLoadDomainJoinCredentials_Answer, TRolloutTemplatesDataCall);

} // namespace quil::launcher
