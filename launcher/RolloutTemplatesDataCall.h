/*
 * Declares the messages of one server call about operating-system rollouts, as request and answer
 * classes per action. A class states its values as mapped properties and inherits their conversion
 * from TRolloutCallRequest or TRolloutCallAnswer, so it declares no serialising code itself. An
 * action side with nothing to carry has no class of its own here; the two plain classes take the
 * action's name instead. TRolloutTemplatesDataCall ties the pairs together: the buffers of an
 * action are made first, then the caller fills Request<T>() and, after the call, reads
 * Answer<T>().
 */
#pragma once
// The OS-deployment server call with its twelve actions; the launcher itself sends only
// "ChangeRolloutStatus". Every value is moved by the object mapper with encryption, so a
// lock password, an answer file's content or a product key never crosses the wire in clear;
// requests and answers that carry such records are kept out of the request log.

#include "agentruntime/xmlcalls/ServerCommandXMLCall.h"
#include "datamodel/deployment/networkboot/NetworkBootRecords.h"
#include "datamodel/deployment/osimages/OsImageRecords.h"
#include "datamodel/deployment/rollout/RolloutRecords.h"
#include "model/jobs/JobManagement.h"

#include <string>
#include <string_view>

namespace quil::launcher {

inline constexpr std::string_view CRolloutTemplatesDataCallId = "{2E7B3A37-F36F-4A42-B9D1-44E894C2D80A}";

// Requests and answers whose values are their mapped properties.
class TRolloutCallRequest : public TServerCommandXMLRequest {
  QUIL_CLASS(TRolloutCallRequest, TServerCommandXMLRequest);

public:
  // Both directions are overridden once here for the derived requests, so a new value needs only a
  // property line in its class.
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
};

class TRolloutCallAnswer : public TServerCommandXMLAnswer {
  QUIL_CLASS(TRolloutCallAnswer, TServerCommandXMLAnswer);

public:
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
};

// A request or answer with no values.
class TPlainRolloutRequest final : public TServerCommandXMLRequest {
public:
  // The name goes to the inherited FAction in the body, because a constructor's initialiser list
  // cannot set a field of a base class. Unlike the mapped requests, which have default
  // constructors, this class learns its action from whoever creates it.
  explicit TPlainRolloutRequest(std::string AAction) { FAction = std::move(AAction); }
};
class TPlainRolloutAnswer final : public TServerCommandXMLAnswer {
public:
  explicit TPlainRolloutAnswer(std::string AAction) { FAction = std::move(AAction); }
};

using TClientRolloutConfigList = TObjectList<TClientRolloutConfig>;
using TRolloutTemplateList = TObjectList<TRolloutTemplate>;
using TBootImageCompatibilityList = TObjectList<TBootImageCompatibility>;

class TChangeRolloutStatus_Request final : public TRolloutCallRequest {
  QUIL_CLASS(TChangeRolloutStatus_Request, TRolloutCallRequest, ObjectMapping{});
  QUIL_PROPERTY(std::string, ClientId, {}, Mapping{});
  // A request that was never filled in carries rsNone and an empty client ID, so both must be set
  // before sending.
  QUIL_PROPERTY(TRolloutStep, RolloutStep, TRolloutStep::rsNone, Mapping{});

public:
  TChangeRolloutStatus_Request();
};

class TLinkRolloutTemplateToClients_Request final : public TRolloutCallRequest {
  QUIL_CLASS(TLinkRolloutTemplateToClients_Request, TRolloutCallRequest, ObjectMapping{});
  QUIL_OBJECT(TRolloutTemplate, RolloutTemplate, (), Mapping{});
  // The list is constructed with true, as the other record lists in these messages are, while the
  // ID lists use plain construction.
  QUIL_OBJECT(TClientRolloutConfigList, Clients, (true), Mapping{});
  QUIL_PROPERTY(bool, WakeUpClients, false, Mapping{});
  QUIL_PROPERTY(std::int32_t, WOLPort, 0, Mapping{});

public:
  TLinkRolloutTemplateToClients_Request();
  bool IsEncryptionAvailable() const override { return false; }
};

// The clients come back as a list in the answer, separate from the one in the request, so results
// per client are read from here.
class TLinkRolloutTemplateToClients_Answer final : public TRolloutCallAnswer {
  QUIL_CLASS(TLinkRolloutTemplateToClients_Answer, TRolloutCallAnswer, ObjectMapping{});
  QUIL_OBJECT(TClientRolloutConfigList, Clients, (true), Mapping{});

public:
  TLinkRolloutTemplateToClients_Answer();
};

class TLoadClientRolloutConfigDetails_Request final : public TRolloutCallRequest {
  QUIL_CLASS(TLoadClientRolloutConfigDetails_Request, TRolloutCallRequest, ObjectMapping{});
  QUIL_OBJECT(TStringList, ClientIds, (), Mapping{});

public:
  TLoadClientRolloutConfigDetails_Request();
};

class TLoadClientRolloutConfigDetails_Answer final : public TRolloutCallAnswer {
  QUIL_CLASS(TLoadClientRolloutConfigDetails_Answer, TRolloutCallAnswer, ObjectMapping{});
  QUIL_OBJECT(TClientRolloutConfigList, ClientRolloutConfigs, (true), Mapping{});

public:
  TLoadClientRolloutConfigDetails_Answer();
};

class TLoadOsdStatus_Answer final : public TRolloutCallAnswer {
  QUIL_CLASS(TLoadOsdStatus_Answer, TRolloutCallAnswer, ObjectMapping{});
  QUIL_OBJECT(TOsdStatus, Status, (), Mapping{});

public:
  TLoadOsdStatus_Answer();
};

class TLoadRolloutJobLogDetails_Request final : public TRolloutCallRequest {
  QUIL_CLASS(TLoadRolloutJobLogDetails_Request, TRolloutCallRequest, ObjectMapping{});
  // The key is the ID of one execution, not of a template or a job; the execution report further
  // down keeps those apart as RolloutTemplateExecId and JobId.
  QUIL_PROPERTY(std::string, RolloutExecId, {}, Mapping{});

public:
  TLoadRolloutJobLogDetails_Request();
};

class TLoadRolloutJobLogDetails_Answer final : public TRolloutCallAnswer {
  QUIL_CLASS(TLoadRolloutJobLogDetails_Answer, TRolloutCallAnswer, ObjectMapping{});
  // The only value here mapped by aggregation instead of a plain Mapping; it names "LogDetails"
  // and the key "Id" explicitly, so renaming either changes the message format.
  QUIL_OBJECT(TRolloutJobLogDetails, LogDetails, (), MappingAggregation{"LogDetails", "Id", false});

public:
  TLoadRolloutJobLogDetails_Answer();
};

class TLoadRolloutTemplates_Answer final : public TRolloutCallAnswer {
  QUIL_CLASS(TLoadRolloutTemplates_Answer, TRolloutCallAnswer, ObjectMapping{});
  QUIL_OBJECT(TRolloutTemplateList, Templates, (true), Mapping{});

public:
  TLoadRolloutTemplates_Answer();
  bool IsEncryptionAvailable() const override { return false; }
};

class TLoadRolloutTemplatesDetails_Request final : public TRolloutCallRequest {
  QUIL_CLASS(TLoadRolloutTemplatesDetails_Request, TRolloutCallRequest, ObjectMapping{});
  QUIL_OBJECT(TStringList, TemplateIds, (), Mapping{});

public:
  TLoadRolloutTemplatesDetails_Request();
};

class TLoadRolloutTemplatesDetails_Answer final : public TRolloutCallAnswer {
  QUIL_CLASS(TLoadRolloutTemplatesDetails_Answer, TRolloutCallAnswer, ObjectMapping{});
  QUIL_OBJECT(TRolloutTemplateList, RolloutTemplates, (true), Mapping{});

public:
  TLoadRolloutTemplatesDetails_Answer();
  bool IsEncryptionAvailable() const override { return false; }
};

// Reports how far a job of a rollout has come. State and result are separate values: a new request
// starts as esSending with jrNone, so a sender reporting a finished job has to set both.
class TReportRolloutJobExecState_Request final : public TRolloutCallRequest {
  QUIL_CLASS(TReportRolloutJobExecState_Request, TRolloutCallRequest, ObjectMapping{});
  QUIL_PROPERTY(std::string, JobId, {}, Mapping{});
  QUIL_PROPERTY(std::string, RolloutTemplateExecId, {}, Mapping{});
  QUIL_PROPERTY(TJobExecState, ExecState, TJobExecState::esSending, Mapping{});
  QUIL_PROPERTY(TJobResult, JobResult, TJobResult::jrNone, Mapping{});
  QUIL_PROPERTY(std::string, LogId, {}, Mapping{});

public:
  TReportRolloutJobExecState_Request();
};

class TReportRolloutJobExecState_Answer final : public TRolloutCallAnswer {
  QUIL_CLASS(TReportRolloutJobExecState_Answer, TRolloutCallAnswer, ObjectMapping{});
  // A newly built answer already holds srAllowed, so the value alone does not prove that the
  // server granted the start; make sure the call succeeded before relying on it.
  QUIL_PROPERTY(TJobStartResult, JobStartResult, TJobStartResult::srAllowed, Mapping{});

public:
  TReportRolloutJobExecState_Answer();
};

class TSaveRolloutTemplates_Request final : public TRolloutCallRequest {
  QUIL_CLASS(TSaveRolloutTemplates_Request, TRolloutCallRequest, ObjectMapping{});
  // Whole template records travel here, whereas TLoadRolloutTemplatesDetails_Request sends only
  // their IDs.
  QUIL_OBJECT(TRolloutTemplateList, RolloutTemplates, (true), Mapping{});

public:
  TSaveRolloutTemplates_Request();
  bool IsEncryptionAvailable() const override { return false; }
};

class TLoadBootImageCompatibility_Answer final : public TRolloutCallAnswer {
  QUIL_CLASS(TLoadBootImageCompatibility_Answer, TRolloutCallAnswer, ObjectMapping{});
  QUIL_OBJECT(TBootImageCompatibilityList, Compatibilities, (true), Mapping{});

public:
  TLoadBootImageCompatibility_Answer();
};

class TLoadComputerNameByMac_Request final : public TRolloutCallRequest {
  QUIL_CLASS(TLoadComputerNameByMac_Request, TRolloutCallRequest, ObjectMapping{});
  QUIL_PROPERTY(std::string, MacAddress, {}, Mapping{});

public:
  TLoadComputerNameByMac_Request();
};

class TLoadComputerNameByMac_Answer final : public TRolloutCallAnswer {
  QUIL_CLASS(TLoadComputerNameByMac_Answer, TRolloutCallAnswer, ObjectMapping{});
  QUIL_PROPERTY(std::string, ComputerClientId, {}, Mapping{});
  QUIL_PROPERTY(std::string, ComputerName, {}, Mapping{});
  // Starts as false, so an untouched answer reads as "no such name". Test this flag rather than
  // comparing ComputerName with an empty text.
  QUIL_PROPERTY(bool, ComputerNameExist, false, Mapping{});

public:
  TLoadComputerNameByMac_Answer();
};

class TLoadDomainJoinCredentials_Answer final : public TRolloutCallAnswer {
  QUIL_CLASS(TLoadDomainJoinCredentials_Answer, TRolloutCallAnswer, ObjectMapping{});
  QUIL_PROPERTY(std::string, UserName, {}, Mapping{});
  // Unlike UserName, this property carries moCrypted, and it has to spell out its mapped name to
  // do so. Keep the option when changing the mapping, since it is what marks the value for
  // encryption.
  QUIL_PROPERTY(std::string, Password, {}, Mapping{"Password", {TMappingOption::moCrypted}});

public:
  TLoadDomainJoinCredentials_Answer();
  bool IsEncryptionAvailable() const override { return false; }
};

// One object serves the different actions, so the classes of its current request and answer depend
// on the action last prepared.
class TRolloutTemplatesDataCall : public TServerCommandXMLCall {
  QUIL_CLASS(TRolloutTemplatesDataCall, TServerCommandXMLCall);

public:
  TRolloutTemplatesDataCall();

  // The request and answer of the action made by CreateBuffersForAction, as their classes;
  // null before, or for another action.
  template <class T>
  T* Request() const {
    // The cast checks the object's real class, so a wrong T gives null instead of a misread
    // object, and callers must test the result. A base class matches too, but the plain requests
    // do not derive from TRolloutCallRequest and therefore give null for it.
    return dynamic_cast<T*>(GetRequest());
  }
  template <class T>
  T* Answer() const {
    return dynamic_cast<T*>(GetAnswer());
  }

protected:
  void RegisterAllActions() override;
};

} // namespace quil::launcher
