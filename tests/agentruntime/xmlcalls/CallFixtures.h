/*
 * Supplies a small but complete server call for the tests: a request with two fields, an answer
 * with two, and client data that belongs to no action. The buffer collection creates request and
 * answer together under the action "Download", and the call registers that collection. Request()
 * and Answer() cast without a check, so CreateBuffersForAction must have succeeded first.
 */
#pragma once
// A call of one server function with one action, as a component would declare it.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "agentruntime/xmlcalls/ServerCommandXMLCall.h"

namespace quil::test {

inline std::string FileText(const std::filesystem::path& APath) {
  std::ifstream f(APath, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

class TDownloadRequest : public TServerCommandXMLRequest {
public:
  TDownloadRequest() { FAction = "Download"; }
  void Serialize(TSerializer& ASerializer) override {
    // Lets a test fail while the document is being written, before the first field.
    if (FailWriting)
      throw EConvertError("cannot write");
    ASerializer.AddString("FileName", FileName);
    ASerializer.AddInteger("Count", Count);
  }
  std::string FileName;
  int Count = 0;
  bool FailWriting = false;
};

class TDownloadAnswer : public TServerCommandXMLAnswer {
public:
  TDownloadAnswer() { FAction = "Download"; }
  void Deserialize(TSerializer& ASerializer) override {
    Status = ASerializer.GetString("Status", "");
    Size = ASerializer.GetInteger("Size", -1);
  }
  // Survives only if Deserialize never ran, since a missing element would give an empty text
  // instead.
  std::string Status = "untouched";
  int Size = -1;
};

class TDownloadBuffers : public TBaseBufferCollection {
public:
  TDownloadBuffers() {
    FRequest = std::make_unique<TDownloadRequest>();
    FAnswer = std::make_unique<TDownloadAnswer>();
  }
  static std::string GetAction() { return "Download"; }
};

class TClientData : public TActionIndependentRequestData {
public:
  void Serialize(TSerializer& ASerializer) override { ASerializer.AddString("ClientId", ClientId); }
  void Deserialize(TSerializer& ASerializer) override { ClientId = ASerializer.GetString("ClientId", ""); }
  std::string ClientId;
};

class TManageFileRepoCall : public TServerCommandXMLCall {
  QUIL_CLASS(TManageFileRepoCall, TServerCommandXMLCall);

public:
  TManageFileRepoCall() { SetFunctionCode("ManageFileRepo"); }
  TDownloadRequest& Request() const { return static_cast<TDownloadRequest&>(*GetRequest()); }
  TDownloadAnswer& Answer() const { return static_cast<TDownloadAnswer&>(*GetAnswer()); }

protected:
  // Without this registration CreateBuffersForAction finds no class for "Download".
  void RegisterAllActions() override { RegisterActionBufferCollection(BufferCollectionClass<TDownloadBuffers>()); }
};

} // namespace quil::test
