#pragma once
// Catalogue entries with an English and a German caption, and the attributes that tie a
// property to a displayable field of the catalogue.

#include <string>
#include <utility>

#include "core/data/QuilData.h"
#include "core/data/QuilLanguage.h"
#include "core/validation/ValidationAttributes.h"

namespace quil {

// Names the displayable field that shows the property.
class DisplayFieldMappingAttribute : public TCustomAttribute {
public:
  explicit DisplayFieldMappingAttribute(std::string AFieldId) : FFieldId(std::move(AFieldId)) {}
  const std::string& FieldId() const noexcept { return FFieldId; }

private:
  std::string FFieldId;
};

class AggregatedDisplayFieldMappingAttribute : public TCustomAttribute {};

// A catalogue entry; its name is its English caption.
class TMultiLanguageItem : public TQuilHierarchyData {
  QUIL_RECORD(TMultiLanguageItem, TQuilHierarchyData, ObjectMapping{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"Id", {dmoKeyField}}, Mapping{"Id"});
  QUIL_PROPERTY_SETTER(std::string, Caption_en, {}, Mapping{}, MandatoryAttribute{});
  QUIL_PROPERTY_SETTER(std::string, Caption_de, {}, Mapping{}, MandatoryAttribute{});

public:
  const std::string& GetCaption(TQuilLanguage ALanguage) const;
  virtual void SetCaption(TQuilLanguage ALanguage, const std::string& AValue);
  const std::string& GetName() const override { return FCaption_en; }
  void SetName(const std::string& AValue) override { SetCaption_en(AValue); }
  void Assign(const TObject& ASource) override;
  // Never for a deleted item, not even with itself.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  virtual void DoSetCaption_en(const std::string& AValue);
  virtual void DoSetCaption_de(const std::string& AValue);
};

} // namespace quil
