#pragma once
// The recipients of a report or notification: user groups of the platform, e-mail addresses
// and contacts.

#include <memory>
#include <string>
#include <vector>

#include "core/data/QuilData.h"
#include "core/serialization/ObjectMapperAttributes.h"
#include "platform/collections/ObjectList.h"

namespace quil {

QUIL_ENUM(TAddresseeKind, std::uint8_t, akQuilGroup, akEMailAddress, akContact);

class TAddressee : public TQuilData {
  QUIL_RECORD(TAddressee, TQuilData, ObjectMapping{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"Id", {dmoKeyField}}, Mapping{"Id"});
  // Written for readers of the document; the class decides it when reading.
  QUIL_PROPERTY_GETTER(TAddresseeKind, Kind, Mapping{});
  QUIL_PROPERTY_GETTER(std::string, DisplayText);

public:
  // The name.
  virtual std::string GetDisplayText() const { return GetName(); }
  virtual TAddresseeKind GetKind() const = 0;
  // The ID equals AValue ignoring case.
  virtual bool IsMatchingId(const std::string& AValue) const;
  // Same class, ID (ignoring case) and edit state.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TQuilGroupAddressee : public TAddressee {
  QUIL_RECORD(TQuilGroupAddressee, TAddressee, ObjectMapping{});

public:
  TAddresseeKind GetKind() const override { return TAddresseeKind::akQuilGroup; }
};

// The name holds the address; the ID always follows from it, so the same address in any
// letter case gives the same ID.
class TEMailAddressee : public TAddressee {
  QUIL_RECORD(TEMailAddressee, TAddressee, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"Email"});

public:
  TEMailAddressee();
  TAddresseeKind GetKind() const override { return TAddresseeKind::akEMailAddress; }
  void SetName(const std::string& AValue) override;
  // Replaced by the ID that the address gives.
  void SetID(const std::string& AValue) override;
  // Also true for the address itself, ignoring case.
  bool IsMatchingId(const std::string& AValue) const override;

private:
  void UpdateId();
};

class TContactAddressee : public TAddressee {
  QUIL_RECORD(TContactAddressee, TAddressee, ObjectMapping{});

public:
  TAddresseeKind GetKind() const override { return TAddresseeKind::akContact; }
};

using TAddresseeList = TObjectList<TAddressee>;

class TAddresseeCollection : public TQuilData {
  QUIL_RECORD(TAddresseeCollection, TQuilData, ObjectMapping{});
  QUIL_OBJECT(TAddresseeList, Addressees, (true), Mapping{});
  QUIL_PROPERTY_GETTER(std::string, DisplayText);

public:
  // The addressees not marked deleted, in list order.
  std::vector<TAddressee*> GetActiveAddressees() const;

  // Takes the addressee over unless a live one matches its ID; answers whether it did (the
  // caller keeps a refused one).
  bool AddAddressee(std::unique_ptr<TAddressee>& AAddressee);
  // The first match in list order; deleted addressees count only with AIgnoreAction.
  TAddressee* FindAddressee(const std::string& AIdValue, bool AIgnoreAction) const;
  // Marks the match deleted, or with ARemoveFromList removes and frees it (deleted ones
  // included); answers whether one matched.
  bool RemoveAddressee(const std::string& AIdValue, bool ARemoveFromList = false);
  // The display texts of all addressees, deleted ones included, joined by "; ".
  std::string GetDisplayText() const;

  void Assign(const TObject& ASource) override;
  // The addressees, position by position.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Drops the addressees marked deleted.
  void ResetAction() override;
};

} // namespace quil
