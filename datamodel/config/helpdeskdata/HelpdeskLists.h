#pragma once
// The helpdesk's selectable lists: the category tree of tickets, the resolutions a ticket is
// closed with (their display order and the default one kept consistent), the optional and
// mandatory ticket and contact fields, and the text modules in their folders.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/folders/FolderData.h"
#include "core/validation/ValidationAttributes.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"
#include "datamodel/config/assetsettings/AssetSettingsRecords.h"
#include "model/servercalls/ServerCommandXML.h"
#include "platform/rtl/Classes.h"

namespace quil {

class TCategory;
using TCategoryList = TObjectList<TCategory>;

// A ticket category; its sub-categories are its children. Any change anywhere below it
// surfaces as its own OnChanged.
class TCategory : public TMultiLanguageItem {
  QUIL_RECORD(TCategory, TMultiLanguageItem, ObjectMapping{}, MappedTableName{"SYS_HD_Categories"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"CategoryID", {dmoKeyField}}, Mapping{"CategoryID"});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, DatabaseMapping{"ParentId", {dmoSetNullIfEmpty}}, Mapping{});
  // a caption names a level of the tree, so it holds no backslash
  QUIL_PROPERTY_ACCESSORS(std::string, Caption_de, Mapping{}, NotAllowedSubStringAttribute{"\\"});
  QUIL_PROPERTY_ACCESSORS(std::string, Caption_en, Mapping{}, NotAllowedSubStringAttribute{"\\"});
  QUIL_OBJECT_VIA(TCategoryList, SubCategories, GetSubCategories, Mapping{});

public:
  TCategory();
  ~TCategory() override;

  TCategoryList& GetSubCategories() noexcept { return *FSubCategories; }
  const TCategoryList& GetSubCategories() const noexcept { return *FSubCategories; }

  void SetAction(TElementAction AValue) override;
  void Assign(const TObject& ASource) override;
  // Captions, never for a deleted category, and the subtree in order.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Drops deleted sub-categories at every depth, then resets itself.
  void ResetAction() override;

private:
  struct TChildHandlers {
    const TObject* Child;
    TSubscription Changed;
    TSubscription SubCategoriesChanged;
  };
  void HandleSubCategoriesChange(TObject* AItem, TCollectionChangedAction AAction);
  void NotifyChanged();

  TCategoryList* FSubCategories = nullptr;
  TSubscription FSubCategoriesChanged;
  std::vector<TChildHandlers> FChildHandlers;
};

class TCategoryConfig : public TCustomQuilConfig {
  QUIL_RECORD(TCategoryConfig, TCustomQuilConfig, ObjectMapping{});
  // the top-level categories
  QUIL_OBJECT(TCategoryList, Categories, (true), Mapping{});
  QUIL_PROPERTY(bool, CategoriesAreExpandedByDefault, true, Mapping{});

public:
  TCategoryConfig();
  void SetShowCategoriesFullExpanded(bool AValue) { SetCategoriesAreExpandedByDefault(AValue); }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TResolution : public TMultiLanguageItem {
  QUIL_RECORD(TResolution, TMultiLanguageItem, ObjectMapping{}, MappedTableName{"SYS_HD_Tickets_Resolutions"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"ResolutionID", {dmoKeyField}}, Mapping{"ResolutionID"});
  QUIL_PROPERTY(bool, IsResolutionDeleted, false, Direct, Mapping{"IsDeleted"});
  // the display order, kept by the section
  QUIL_PROPERTY(std::int32_t, Quantifier, 0, Mapping{});
  QUIL_PROPERTY_SETTER(bool, IsDefaultResolution, false, Mapping{});

public:
  // Fired with the resolution when it is made the default or stops being it, outside updates.
  TNotifyEvent& GetOnDefaultResolutionChanged() noexcept { return FOnDefaultResolutionChanged; }

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  TNotifyEvent FOnDefaultResolutionChanged;
};

using TResolutionList = TObjectList<TResolution>;

// The resolutions keep their quantifiers numbered in list order, and at most one of them is
// the default once one is set; a resolution that loses the flag that way is marked edited so
// that the change is stored with the new default.
class TResolutionsConfig : public TCustomQuilConfig {
  QUIL_RECORD(TResolutionsConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY(bool, AreResolutionsEnabled, false, Mapping{});
  QUIL_PROPERTY(bool, IsCommentRequiredToCloseTicket, false, Mapping{});
  QUIL_OBJECT(TResolutionList, Resolutions, (true), Mapping{});
  // derived from the resolutions' flags, never stored
  QUIL_PROPERTY(std::string, DefaultResolutionId, {}, Direct);

public:
  TResolutionsConfig();
  ~TResolutionsConfig() override;

  void SetIsCommendRequiredToCloseTicket(bool AValue) { SetIsCommentRequiredToCloseTicket(AValue); }
  // Fired with the resolution that became the default.
  TNotifyEvent& GetOnDefaultResolutionChanged();

  // Each quantifier becomes the number of resolutions before it that are not deleted; nothing
  // happens while an update is pending.
  void CalcQuantifiers();

  void ItemsOfConfigChanged(TObjectListBase& ASender, TObject* AItem, TCollectionChangedAction AAction) override;
  // The list takes the order of the stored quantifiers.
  void AfterLoad() override;
  // The list ends in the source's order.
  void Assign(const TObject& ASource) override;
  // The default resolution's ID is left out.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void DefaultResolutionChanged(TObject* ASender);

  std::unique_ptr<TNotifyEvent> FOnDefaultResolutionChanged;
  std::vector<std::pair<const TObject*, TSubscription>> FDefaultHandlers;
};

// Which ticket and contact fields are optional or mandatory, and the order of all of them.
// The lists hold field IDs; editing them marks nothing.
class TOptionalFieldsConfig : public TCustomQuilConfig {
  QUIL_RECORD(TOptionalFieldsConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_OBJECT(TStringList, OptionalFieldIds, (), Mapping{});
  QUIL_OBJECT(TStringList, MandatoryFieldIds, (), Mapping{});
  QUIL_OBJECT(TStringList, AllContactFieldsOrderedByPos, (), Mapping{});
  QUIL_OBJECT(TStringList, AllTicketFieldsOrderedByPos, (), Mapping{});

public:
  TOptionalFieldsConfig();
  void Assign(const TObject& ASource) override;
  // Each list's whole text, ignoring case.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// A reusable text snippet; its parent is its folder.
class TTextModule : public TQuilData, public IDescribable {
  QUIL_RECORD(TTextModule, TQuilData, ObjectMapping{}, MappedTableName{"SYS_HD_TextModules"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"ModuleID", {dmoKeyField}}, Mapping{"ModuleID"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"Caption"}, MandatoryAttribute{});
  QUIL_PROPERTY(std::string, Text, {}, Mapping{}, MandatoryAttribute{});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, DatabaseMapping{"FolderID", {dmoSetNullIfEmpty}}, Mapping{"FolderID"});

public:
  std::string GetDescription() override { return FText; }

  void SetAction(TElementAction AValue) override;
  void Assign(const TObject& ASource) override;
  // Name, text and edit state; the ID and the folder are left out.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using TTextModuleList = TObjectList<TTextModule>;
using TFolderList = TObjectList<TFolderData>;

class TTextModuleConfig : public TCustomQuilConfig {
  QUIL_RECORD(TTextModuleConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_OBJECT(TTextModuleList, TextModules, (true), Mapping{});
  QUIL_OBJECT(TFolderList, Folders, (true), Mapping{});

public:
  TTextModuleConfig();
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Folders first, then text modules, then the section.
  void ResetAction() override;
};

} // namespace quil
