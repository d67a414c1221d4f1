#pragma once
// The notifier through which item savers announce additions, changes and deletions, with two
// ready-made bases: one that hands every plural announcement to its singular form, one that
// ignores everything.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/data/QuilData.h"

namespace quil {

// The items of one announcement, in order; not owned.
using TQuilDataItems = std::span<TQuilData* const>;

class IDataModificationNotifier {
public:
  static constexpr std::string_view IID = "{69F6E7BC-285C-43F8-B813-763154ACA94B}";
  virtual ~IDataModificationNotifier() = default;

  // ACallerId names the component that makes the change.
  virtual void AfterItemsAdded(const std::string& ACallerId, TQuilDataItems AItems) = 0;
  virtual void AfterItemsChanged(const std::string& ACallerId, TQuilDataItems AItems) = 0;
  virtual void AfterItemsDeleted(const std::string& ACallerId, TQuilDataItems AItems) = 0;
  virtual void AfterItemAdded(const std::string& ACallerId, TQuilData& AItem) = 0;
  virtual void AfterItemChanged(const std::string& ACallerId, TQuilData& AItem) = 0;
  virtual void AfterItemDeleted(const std::string& ACallerId, TQuilData& AItem) = 0;
  virtual void BeforeItemsAdded(const std::string& ACallerId, TQuilDataItems AItems) = 0;
  virtual void BeforeItemsChanged(const std::string& ACallerId, TQuilDataItems AItems) = 0;
  virtual void BeforeItemsDeleted(const std::string& ACallerId, TQuilDataItems AItems) = 0;
  virtual void BeforeItemAdded(const std::string& ACallerId, TQuilData& AItem) = 0;
  virtual void BeforeItemChanged(const std::string& ACallerId, TQuilData& AItem) = 0;
  virtual void BeforeItemDeleted(const std::string& ACallerId, TQuilData& AItem) = 0;
  // False vetoes the deletion; AResultCode then tells why.
  virtual bool CanDeleteItem(const std::string& ACallerId, TQuilData& AItem, std::int32_t& AResultCode) = 0;
  // The item class the notifier serves.
  virtual const TClassInfo& GetItemClass() const = 0;
};
using IDataModificationNotifierPtr = std::shared_ptr<IDataModificationNotifier>;

class IDataModificationNotifierComposite {
public:
  static constexpr std::string_view IID = "{E586064E-625C-4120-BD8A-BA217BFBABD7}";
  virtual ~IDataModificationNotifierComposite() = default;
  virtual void Clear() = 0;
};

// Every plural announcement calls its singular form once per item, in order; the singular
// forms do nothing. Descendants override the ones they care about and GetItemClass.
class TDataModificationNotifier : public TObject, public IDataModificationNotifier {
  QUIL_CLASS(TDataModificationNotifier, TObject);

public:
  void AfterItemsAdded(const std::string& ACallerId, TQuilDataItems AItems) override;
  void AfterItemsChanged(const std::string& ACallerId, TQuilDataItems AItems) override;
  void AfterItemsDeleted(const std::string& ACallerId, TQuilDataItems AItems) override;
  void AfterItemAdded(const std::string&, TQuilData&) override {}
  void AfterItemChanged(const std::string&, TQuilData&) override {}
  void AfterItemDeleted(const std::string&, TQuilData&) override {}
  void BeforeItemsAdded(const std::string& ACallerId, TQuilDataItems AItems) override;
  void BeforeItemsChanged(const std::string& ACallerId, TQuilDataItems AItems) override;
  void BeforeItemsDeleted(const std::string& ACallerId, TQuilDataItems AItems) override;
  void BeforeItemAdded(const std::string&, TQuilData&) override {}
  void BeforeItemChanged(const std::string&, TQuilData&) override {}
  void BeforeItemDeleted(const std::string&, TQuilData&) override {}
  bool CanDeleteItem(const std::string&, TQuilData&, std::int32_t&) override { return true; }
  const TClassInfo& GetItemClass() const override = 0;
};

// Ignores every announcement; for callers that must hand over a notifier but serve no class.
class TDefaultDataModificationNotifier : public TObject, public IDataModificationNotifier {
  QUIL_CLASS(TDefaultDataModificationNotifier, TObject);

public:
  void AfterItemsAdded(const std::string&, TQuilDataItems) override {}
  void AfterItemsChanged(const std::string&, TQuilDataItems) override {}
  void AfterItemsDeleted(const std::string&, TQuilDataItems) override {}
  void AfterItemAdded(const std::string&, TQuilData&) override {}
  void AfterItemChanged(const std::string&, TQuilData&) override {}
  void AfterItemDeleted(const std::string&, TQuilData&) override {}
  void BeforeItemsAdded(const std::string&, TQuilDataItems) override {}
  void BeforeItemsChanged(const std::string&, TQuilDataItems) override {}
  void BeforeItemsDeleted(const std::string&, TQuilDataItems) override {}
  void BeforeItemAdded(const std::string&, TQuilData&) override {}
  void BeforeItemChanged(const std::string&, TQuilData&) override {}
  void BeforeItemDeleted(const std::string&, TQuilData&) override {}
  bool CanDeleteItem(const std::string&, TQuilData&, std::int32_t&) override { return true; }
  // Raises ENotImplemented naming the instance's class.
  const TClassInfo& GetItemClass() const override;
};

} // namespace quil
