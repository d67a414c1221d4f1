/*
 * Declares the folder record and the interface of its store. The folder answers the path interface
 * itself but keeps no path state: those calls go to a path object it owns, which refers back to
 * the folder for its name, children and update state. PathTracking and FullPath reach that same
 * object, so they cannot drift from GetActive and GetPath.
 */
#pragma once
// A folder of the platform's item trees, with its access-control list and its path.

#include <memory>
#include <string>
#include <string_view>

#include "core/data/QuilData.h"
#include "core/folders/HierarchyPath.h"
#include "core/security/AclObject.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

// Being an IHierarchyPath itself is what lets HierarchyPathOf find a folder among its parent's
// children and hand it the parent's new path.
class TFolderData : public TQuilHierarchyData, public IAclProvider, public ISerializable, public IHierarchyPath {
  QUIL_RECORD(TFolderData, TQuilHierarchyData, ObjectMapping{}, Implements<IAclProvider>{}, Implements<ISerializable>{},
              Implements<IHierarchyPath>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"FolderId", {dmoKeyField}}, Mapping{"FolderId"});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, DatabaseMapping{"ParentId", {dmoSetNullIfEmpty}}, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"Caption"});
  QUIL_PROPERTY(std::string, OwnerId, {}, IgnoreCase, Mapping{});
  QUIL_PROPERTY(std::string, IconID, {}, IgnoreCase, DatabaseMapping{"IconId", {dmoSetNullIfEmpty}}, Mapping{"IconId"});

protected:
  TQuilItemKind FFolderType = TQuilItemKind::aiNone;

public:
  // The stored folder type; GetFolderType answers the folder class's own item kind.
  TQuilItemKind GetStoredFolderType() const noexcept { return FFolderType; }
  void SetFolderType(TQuilItemKind AValue) noexcept { FFolderType = AValue; }
  // Bound to the stored value by explicit accessors, because the virtual GetFolderType answers
  // from the class and would ignore what was set.
  QUIL_PROPERTY_VIA(TQuilItemKind, FolderType, GetStoredFolderType, SetFolderType, Mapping{});
  QUIL_OBJECT(TACLObject, ACLObject, (this), MappingAggregation{"ACLObject", "FolderId", false});
  QUIL_PROPERTY(TDateTime, LastUpdate, 0.0, Direct, AsDateTime, Mapping{});
  QUIL_PROPERTY(std::int32_t, Tag, 0, Direct);
  QUIL_PROPERTY(std::string, Description, {}, Direct);

public:
  // The path object exists from the constructor's body until the destructor resets it; the path
  // methods dereference it unchecked and must not be called outside that span.
  bool GetPathTracking() const { return FHierarchyPath->GetActive(); }
  void SetPathTracking(bool AValue) { FHierarchyPath->SetActive(AValue); }
  QUIL_PROPERTY_ACCESSORS(bool, PathTracking);

public:
  std::string GetFullPath() const override { return FHierarchyPath->GetFullPath(); }
  // The last part of the value is dropped, not taken as a new name: "A\B\C" set on a folder named
  // "D" makes GetFullPath answer "A\B\D".
  void SetFullPath(const std::string& AValue) override { FHierarchyPath->SetFullPath(AValue); }
  QUIL_PROPERTY_ACCESSORS(std::string, FullPath);

public:
  TFolderData();
  ~TFolderData() override;

  void Assign(const TObject& ASource) override;
  // Announces every edit-state request outside updates, also one that changes nothing.
  void SetAction(TElementAction AValue) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  virtual TQuilItemKind GetFolderType() const { return GetQuilItemKind(); }
  // The icon ID, or "Default_Folder" without one.
  std::string CalcIconIdForDisplay() const;

  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;

  // Points at a member, so the folder keeps ownership and the pointer dies with it.
  TQuilData* GetAclObject() override { return &FACLObject; }
  TAccessPrivileges GetCurrentUserPrivileges() const override { return FACLObject.GetCurrentUserPrivileges(); }

  // The folder's path object answers for it.
  void ParentChanged(IHierarchyPath* AParent) override { FHierarchyPath->ParentChanged(AParent); }
  std::string GetPath() const override { return FHierarchyPath->GetPath(); }
  bool GetActive() const override { return FHierarchyPath->GetActive(); }
  void SetActive(bool AValue) override { FHierarchyPath->SetActive(AValue); }
  void SetPath(const std::string& AValue) override { FHierarchyPath->SetPath(AValue); }
  IHierarchyPath& GetHierarchyPath() const { return *FHierarchyPath; }

private:
  // Holds a reference to this folder and may be subscribed to its child list, so it has to go
  // while the base part that holds the children still exists.
  std::unique_ptr<TCustomHierarchyPath> FHierarchyPath;
};

// The store of folders (implemented outside the agent).
class IFolderServant {
public:
  static constexpr std::string_view IID = "{E1CC43AE-3CC2-4AAB-B7F0-05D02D82C971}";
  virtual ~IFolderServant() = default;
  [[nodiscard]] virtual bool LoadFolders(TObjectList<TFolderData>& ATarget) = 0;
  [[nodiscard]] virtual bool LoadFolders(TObjectList<TFolderData>& ATarget, const std::string& AStartFolderId) = 0;
  [[nodiscard]] virtual bool SaveFolders(const TObjectList<TFolderData>& AFolders) = 0;
};

} // namespace quil
