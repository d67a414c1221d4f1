#pragma once
// One mail template of the helpdesk: subject (the record's name) and body.

#include <string>

#include "core/data/QuilData.h"
#include "platform/rtl/Classes.h"

namespace quil {

class TEmailTemplate : public TQuilData {
  QUIL_RECORD(TEmailTemplate, TQuilData, ObjectMapping{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"Id", {dmoKeyField}}, Mapping{"Id"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"Subject"});
  QUIL_OBJECT(TStringList, Body, (), Mapping{});

public:
  TEmailTemplate();
  // Every edit reaches the owner, also one that leaves the state as it was.
  void SetAction(TElementAction AValue) override;
  // The body text at the end of an update is the one later edits are compared with.
  void EndUpdate() override;
  void Assign(const TObject& ASource) override;
  // Subject (case-sensitive) and body; the ID does not take part.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void BodyChanged();

  std::string FBodyText;
};

using TEmailTemplateList = TObjectList<TEmailTemplate>;

// Brings ATarget in line with ASource: by ID with the collection updater (adding, updating,
// deleting) when every template of both lists has an ID of its own; otherwise position by
// position, since templates without IDs cannot be told apart by ID.
void UpdateTemplateList(const TEmailTemplateList& ASource, TEmailTemplateList& ATarget);

} // namespace quil
