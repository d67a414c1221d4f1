#pragma once
// The payload of a pushed pull request: the kinds of job the agent is to fetch now.

#include "core/data/QuilData.h"
#include "core/data/QuilItemKind.h"

namespace quil {

class TPullRequest : public TQuilData {
  QUIL_RECORD(TPullRequest, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(TQUILItemKinds, Targets, {}, Mapping{});

public:
  void Assign(const TObject& ASource) override;
};

} // namespace quil
