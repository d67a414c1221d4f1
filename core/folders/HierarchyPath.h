#pragma once
// The textual path of an item in a folder tree: the names of its ancestors joined by "\".
// While tracking is on, a path change is handed down to the children that have paths of their
// own, so that a whole subtree follows a move of one of its folders.

#include <string>
#include <string_view>

#include "core/data/QuilData.h"

namespace quil {

class IHierarchyPath {
public:
  static constexpr std::string_view IID = "{58A88D9F-7C90-42C4-B6C2-70F9F950EFC0}";
  virtual ~IHierarchyPath() = default;
  // The parent's path object, or null for no parent.
  virtual void ParentChanged(IHierarchyPath* AParent) = 0;
  virtual std::string GetPath() const = 0;
  // The path joined with the item's current name.
  virtual std::string GetFullPath() const = 0;
  virtual bool GetActive() const = 0;
  virtual void SetActive(bool AValue) = 0;
  virtual void SetPath(const std::string& AValue) = 0;
  // Takes the directory part; the name part is the item's own.
  virtual void SetFullPath(const std::string& AValue) = 0;
};

// An observer of changes in hierarchies of data items; declared for the platform's other
// programs, which define its operations.
class IHierarchyWatch {
public:
  static constexpr std::string_view IID = "{0932B813-168B-49A4-A9A2-DF4B1D3FA029}";
  virtual ~IHierarchyWatch() = default;
};

// The path object of an item (not owned); inactive until switched on.
class TCustomHierarchyPath : public IHierarchyPath {
public:
  TCustomHierarchyPath(TQuilData& AQuilData, bool AActive);
  ~TCustomHierarchyPath() override;
  TCustomHierarchyPath(const TCustomHierarchyPath&) = delete;
  TCustomHierarchyPath& operator=(const TCustomHierarchyPath&) = delete;

  void ParentChanged(IHierarchyPath* AParent) override;
  std::string GetPath() const override { return FPath; }
  std::string GetFullPath() const override;
  bool GetActive() const override { return FActive; }
  void SetActive(bool AValue) override;
  void SetPath(const std::string& AValue) override;
  void SetFullPath(const std::string& AValue) override;
  TQuilData& GetData() const noexcept { return FData; }

protected:
  virtual void HandleItemsChanged(TObject* AChild, TCollectionChangedAction AAction);
  virtual void NotifyChildren();
  virtual void Changed();

private:
  std::string FPath;
  TQuilData& FData;
  bool FActive = false;
  TSubscription FChildrenSubscription;
};

// A path whose change marks its item edited.
class THierarchyPath : public TCustomHierarchyPath {
public:
  using TCustomHierarchyPath::TCustomHierarchyPath;

protected:
  void Changed() override;
};

// The path object an item offers, or null.
IHierarchyPath* HierarchyPathOf(TObject* AItem) noexcept;

} // namespace quil
