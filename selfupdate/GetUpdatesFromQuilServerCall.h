/*
 * Declares an XML server call and the request, answer and buffer types that travel with its
 * actions. The call's RegisterAllActions override is the hook for making the actions known. An
 * action is identified by its name: the plain request and answer take it as a constructor argument
 * and keep it in FAction, while the buffer collections offer theirs through a static GetAction.
 * Types with data of their own override Serialize and Deserialize, which must agree on the layout.
 */
#pragma once
// The XML server call that carries the update actions; the agent sends only
// "GetUpdateTimeFrame", whose answer holds the start conditions that grant an update.

#include <memory>

#include "agentruntime/xmlcalls/ServerCommandXMLCall.h"
#include "model/jobs/StartConditionFacade.h"
#include "model/updates/Patch.h"

namespace quil {

inline constexpr const char* GetUpdatesFromQuilServerCallId = "{A35C08C5-623E-4470-A718-C64C92EED8A8}";

class TGetUpdatesFromQuilServerCall : public TServerCommandXMLCall {
  QUIL_CLASS(TGetUpdatesFromQuilServerCall, TServerCommandXMLCall);

public:
  TGetUpdatesFromQuilServerCall();

protected:
  void RegisterAllActions() override;
};

// A request or answer with no values of its own.
class TPlainUpdateRequest final : public TServerCommandXMLRequest {
public:
  explicit TPlainUpdateRequest(const char* AAction) { FAction = AAction; }
};
class TPlainUpdateAnswer final : public TServerCommandXMLAnswer {
public:
  explicit TPlainUpdateAnswer(const char* AAction) { FAction = AAction; }
};

class TDownloadPatchFileData_Request final : public TServerCommandXMLRequest {
public:
  TDownloadPatchFileData_Request();
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  // The request owns the patch, so a pointer taken from here must not be used after the request is
  // gone.
  std::unique_ptr<TPatch> FPatch;
  TUpdateAffectedSender FSender = TUpdateAffectedSender::uaClient;
};

class TDownloadFullZipData_Request final : public TServerCommandXMLRequest {
public:
  TDownloadFullZipData_Request();
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  bool FDownloadPublished = false;
  TUpdateAffectedSender FSender = TUpdateAffectedSender::uaClient;
};

class TGetUpdateTimeFrameData_Answer final : public TServerCommandXMLAnswer {
public:
  TGetUpdateTimeFrameData_Answer();
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  // Hands out the object the answer owns, with no null check: FStartCondition is created along
  // with the answer. The reference must not outlive it.
  TStartConditionFacade& GetStartCondition() noexcept { return *FStartCondition; }

private:
  std::unique_ptr<TStartConditionFacade> FStartCondition = std::make_unique<TStartConditionFacade>();
};

class TDownloadUpdatesXmlBuffer final : public TBaseBufferCollection {
public:
  TDownloadUpdatesXmlBuffer();
  // Static, so the action name can be asked for without building a buffer collection.
  static const char* GetAction() { return "DownloadUpdatesXml"; }
};
class TDownloadPatchFileBuffer final : public TBaseBufferCollection {
public:
  TDownloadPatchFileBuffer();
  static const char* GetAction() { return "DownloadPatchFile"; }
};
class TDownloadFullZipBuffer final : public TBaseBufferCollection {
public:
  TDownloadFullZipBuffer();
  static const char* GetAction() { return "DownloadFullZip"; }
};
class TGetUpdateTimeFrameBuffers final : public TBaseBufferCollection {
public:
  TGetUpdateTimeFrameBuffers();
  static const char* GetAction() { return "GetUpdateTimeFrame"; }
};

} // namespace quil
