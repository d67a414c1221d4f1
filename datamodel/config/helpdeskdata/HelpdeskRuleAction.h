#pragma once
// The base of every action that a helpdesk rule runs on a ticket; the kinds derive from it.

#include <string>

#include "core/data/QuilData.h"

namespace quil {

class THDRuleActionData : public TQuilData {
  QUIL_RECORD(THDRuleActionData, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, SerializationMapping{"Id"});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, SerializationMapping{});

public:
  // Whether one rule may hold several actions of this kind.
  virtual bool IsMultipleActionsAllowed() const { return false; }
  // Without fields of its own an action equals every action of its exact class, so that a
  // rule holding one compares instead of raising.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using THDRuleActionList = TObjectList<THDRuleActionData>;

} // namespace quil
