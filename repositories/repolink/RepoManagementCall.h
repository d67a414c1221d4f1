#pragma once
// The repository-management server call; the agent sends only the two connection reports.

#include "agentruntime/xmlcalls/ServerCommandXMLCall.h"
#include "repositories/repomesh/RepoReports.h"

namespace quil {

class TRepoManagementCall : public TServerCommandXMLCall {
  QUIL_CLASS(TRepoManagementCall, TServerCommandXMLCall);

public:
  TRepoManagementCall() {
    SetFunctionCode(std::string(CRepoManagementFunctionCode));
    SetSerializerClass([] { return std::make_unique<TXmlSerializer>(); });
  }

protected:
  void RegisterAllActions() override;
};

} // namespace quil
