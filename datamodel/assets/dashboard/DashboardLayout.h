#pragma once
// Dashboard layouts: a tree of horizontal and vertical spans whose leaves are cells showing one
// widget, the layouts users keep and the layout templates in several languages.

#include <cstdint>
#include <memory>
#include <string>

#include "core/data/QuilData.h"
#include "datamodel/assets/dashboard/DashboardData.h"
#include "datamodel/config/assetsettings/AssetSettingsRecords.h"

namespace quil {

QUIL_ENUM(TSizeType, std::uint8_t, stRelative, stAbsolute);
QUIL_ENUM(TLayoutDirection, std::uint8_t, ldHorizontal, ldVertical);

class THierarchyLayoutElement;

// An element of a layout tree. Elements are equal only when they are the same object.
class TLayoutElement : public TQuilData {
  QUIL_RECORD(TLayoutElement, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(std::int32_t, Size, 1, Mapping{});
  QUIL_PROPERTY(TSizeType, SizeType, TSizeType::stRelative, Mapping{});

public:
  TLayoutElement() = default;
  // Leaves the parent's list first.
  ~TLayoutElement() override;

  THierarchyLayoutElement* GetParentElement() const noexcept { return FParentElement; }
  // Whether AElement is the parent, the parent's parent, and so on.
  bool HasParent(const TLayoutElement* AElement) const;
  bool Equals(const TObject& AObj) const override { return &AObj == this; }
  std::int32_t GetHashCode() const override;
  void Assign(const TObject& ASource) override;
  // Sizes and contents; element IDs and the parent are not compared.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  friend class THierarchyLayoutElement;
  THierarchyLayoutElement* FParentElement = nullptr;
};

class THierarchyLayoutElement : public TLayoutElement {
  QUIL_RECORD(THierarchyLayoutElement, TLayoutElement, ObjectMapping{});
  QUIL_OBJECT(TObjectList<TLayoutElement>, Elements, (true), Mapping{});
  QUIL_PROPERTY(TLayoutDirection, Direction, TLayoutDirection::ldHorizontal, Mapping{});

public:
  THierarchyLayoutElement();
  ~THierarchyLayoutElement() override;
  // The element tree becomes a copy of the source's: no element is shared.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  TSubscription FElementsSubscription;
};

class TLayoutSpan : public THierarchyLayoutElement {
  QUIL_RECORD(TLayoutSpan, THierarchyLayoutElement, ObjectMapping{});
};

class TLayoutCell : public TLayoutElement {
  QUIL_RECORD(TLayoutCell, TLayoutElement, ObjectMapping{});

public:
  void Assign(const TObject& ASource) override;
  virtual void AssignCustomInfo(const TLayoutCell& ASource);
};

// A cell showing one widget.
class TDashboardLayoutCell : public TLayoutCell {
  QUIL_RECORD(TDashboardLayoutCell, TLayoutCell, ObjectMapping{});
  QUIL_PROPERTY(std::string, WidgetClassId, {}, Mapping{});
  QUIL_OWNED(TDashboardConfiguration, Configuration, Mapping{});
  QUIL_PROPERTY(std::string, DataID, {});

public:
  void AssignCustomInfo(const TLayoutCell& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// The root of a layout.
class TLayoutDefinition : public THierarchyLayoutElement {
  QUIL_RECORD(TLayoutDefinition, THierarchyLayoutElement, ObjectMapping{});

public:
  TLayoutDefinition() { FDirection = TLayoutDirection::ldVertical; }
};

// A user's layout.
class TDashboardLayout : public TQuilData {
  QUIL_RECORD(TDashboardLayout, TQuilData, ObjectMapping{}, MappedTableName{"Sys_Dashboard_Layouts"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY(std::string, UserId, {}, Mapping{}, DatabaseMapping{"UserId", {dmoKeyField}});
  QUIL_OBJECT(TLayoutDefinition, Layout, (), Mapping{});

public:
  // The layout takes the ID too.
  void SetID(const std::string& AValue) override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TDashboardLayoutTemplateOverview : public TMultiLanguageItem {
  QUIL_RECORD(TDashboardLayoutTemplateOverview, TMultiLanguageItem, ObjectMapping{},
              MappedTableName{"Sys_Dashboard_LayoutTemplates"});

public:
  std::string GetDataVersionKey() const override { return "{AC9DA8F3-4B69-403D-AC8C-B30302B76E00}"; }
};

// A predefined layout; its layout may be absent.
class TDashboardLayoutTemplate : public TDashboardLayoutTemplateOverview {
  QUIL_RECORD(TDashboardLayoutTemplate, TDashboardLayoutTemplateOverview, ObjectMapping{},
              MappedTableName{"Sys_Dashboard_LayoutTemplates"});
  QUIL_OWNED(TLayoutDefinition, Layout, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
