/*
 * Defines the server call that self-update uses, with its actions and their XML data. Each buffer
 * class pairs the request and the answer of one action, and the request and answer classes write
 * and read their fields after those of their base class. Actions without data of their own use the
 * plain types. TClientUpdater uses the time frame action to learn whether it may update now.
 */
#include "selfupdate/GetUpdatesFromQuilServerCall.h"

#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"

namespace quil {

// The serializer is given as a factory, so an instance is created only when one is asked for.
TGetUpdatesFromQuilServerCall::TGetUpdatesFromQuilServerCall() {
  SetFunctionCode(GetUpdatesFromQuilServerCallId);
  SetSerializerClass([] { return std::make_unique<TXmlSerializer>(); });
}

void TGetUpdatesFromQuilServerCall::RegisterAllActions() {
  RegisterActionBufferCollection(BufferCollectionClass<TDownloadUpdatesXmlBuffer>());
  RegisterActionBufferCollection(BufferCollectionClass<TDownloadPatchFileBuffer>());
  RegisterActionBufferCollection(BufferCollectionClass<TDownloadFullZipBuffer>());
  RegisterActionBufferCollection(BufferCollectionClass<TGetUpdateTimeFrameBuffers>());
}

TDownloadPatchFileData_Request::TDownloadPatchFileData_Request() {
  FAction = TDownloadPatchFileBuffer::GetAction();
}

// Without a patch only the base fields are written: the error is logged, Sender is left out too,
// and nothing is raised. Callers must therefore set the patch before sending.
void TDownloadPatchFileData_Request::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Serialize(ASerializer);
  if (!FPatch) {
    UlvexLogger()->LogError("Parameter [FPatch] is not assigned");
    return;
  }
  FPatch->Serialize(ASerializer);
  ASerializer.AddEnum("Sender", FSender);
}

// Reads in the order Serialize writes. An existing patch object is filled again, and one is
// created only when none is there.
void TDownloadPatchFileData_Request::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Deserialize(ASerializer);
  if (!FPatch)
    FPatch = std::make_unique<TPatch>();
  FPatch->Deserialize(ASerializer);
  ASerializer.TryGetEnum("Sender", FSender);
}

TDownloadFullZipData_Request::TDownloadFullZipData_Request() {
  FAction = TDownloadFullZipBuffer::GetAction();
}

void TDownloadFullZipData_Request::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Serialize(ASerializer);
  ASerializer.AddBoolean("DownloadPublished", FDownloadPublished);
  ASerializer.AddEnum("Sender", FSender);
}

void TDownloadFullZipData_Request::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Deserialize(ASerializer);
  // False is passed as the fallback for a request without this field.
  FDownloadPublished = ASerializer.GetBoolean("DownloadPublished", false);
  ASerializer.TryGetEnum("Sender", FSender);
}

TGetUpdateTimeFrameData_Answer::TGetUpdateTimeFrameData_Answer() {
  FAction = TGetUpdateTimeFrameBuffers::GetAction();
}

// Writes an empty TSettings object between the base fields and the start condition. Deserialize
// does not read it back.
void TGetUpdateTimeFrameData_Answer::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLAnswer::Serialize(ASerializer);
  ASerializer.BeginObjectWrite("TSettings");
  ASerializer.EndObjectWrite("TSettings");
  // The mapper logs its own failure.
  (void)TSerializerObjectMapper::WriteToSerializer(*FStartCondition, ASerializer);
}

// The mapper's result is dropped, so a start condition that could not be read raises nothing here.
// IsUpdateAllowed then calculates with whatever the object holds.
void TGetUpdateTimeFrameData_Answer::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLAnswer::Deserialize(ASerializer);
  // The mapper logs its own failure.
  (void)TSerializerObjectMapper::ReadFromSerializer(*FStartCondition, ASerializer);
}

TDownloadUpdatesXmlBuffer::TDownloadUpdatesXmlBuffer() {
  FRequest = std::make_unique<TPlainUpdateRequest>(GetAction());
  FAnswer = std::make_unique<TPlainUpdateAnswer>(GetAction());
}

// Only the request carries data of its own, naming the patch and the sender. The answer is the
// plain type.
TDownloadPatchFileBuffer::TDownloadPatchFileBuffer() {
  FRequest = std::make_unique<TDownloadPatchFileData_Request>();
  FAnswer = std::make_unique<TPlainUpdateAnswer>(GetAction());
}

TDownloadFullZipBuffer::TDownloadFullZipBuffer() {
  FRequest = std::make_unique<TDownloadFullZipData_Request>();
  FAnswer = std::make_unique<TPlainUpdateAnswer>(GetAction());
}

// The reverse of the download actions: a plain request and a typed answer. IsUpdateAllowed casts
// the answer to this type without a check, so the two must change together.
TGetUpdateTimeFrameBuffers::TGetUpdateTimeFrameBuffers() {
  FRequest = std::make_unique<TPlainUpdateRequest>(GetAction());
  FAnswer = std::make_unique<TGetUpdateTimeFrameData_Answer>();
}

QUIL_DEFINE_CLASSES(TGetUpdatesFromQuilServerCall);

} // namespace quil
