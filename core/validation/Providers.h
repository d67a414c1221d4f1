#pragma once
// The contracts through which the platform loads lists and details of items, saves items and
// creates them, with base classes for list providers and item savers. Loads and saves answer
// result codes; 0 is success.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/collections/Events.h"
#include "platform/collections/ObjectList.h"

namespace quil {

// Sender, and whether the load succeeded.
using TNotifyBoolEvent = TMulticastEvent<TObject*, bool>;
// Raised after an item was saved.
template <class T>
using TAfterSaveItemEvent = TMulticastEvent<T&>;

template <class T>
class IListProvider {
public:
  static constexpr std::string_view IID = "{8A9AB55C-4E27-4C59-8585-EF601B05C56B}";
  virtual ~IListProvider() = default;
  virtual const TClassInfo& GetItemClass() const = 0;
  virtual TObjectList<T>& GetItemList() = 0;
  virtual TNotifyEvent& GetOnBeforeLoad() = 0;
  virtual TNotifyBoolEvent& GetOnAfterLoad() = 0;
  [[nodiscard]] virtual std::int32_t LoadData() = 0;
};

template <class T>
class IItemDetailsProvider {
public:
  static constexpr std::string_view IID = "{7E655984-47B5-4EFC-B7ED-F72925D6207B}";
  virtual ~IItemDetailsProvider() = default;
  [[nodiscard]] virtual std::int32_t LoadDetails(T& AItem) = 0;
  [[nodiscard]] virtual std::int32_t LoadDetailsList(std::span<T* const> AItems) = 0;
  virtual const TClassInfo& GetItemClass() const = 0;
};

template <class T>
class IItemSaver {
public:
  static constexpr std::string_view IID = "{AEECEB0C-08DD-4071-AE40-2A6E81987B82}";
  virtual ~IItemSaver() = default;
  [[nodiscard]] virtual std::int32_t SaveItem(T& AItem) = 0;
  [[nodiscard]] virtual std::int32_t SaveItems(std::span<T* const> AItems) = 0;
  virtual TNotifyEvent& GetAfterSave() = 0;
  virtual TAfterSaveItemEvent<T>& GetAfterSaveItem() = 0;
  virtual const TClassInfo& GetItemClass() const = 0;
};

template <class T>
class IItemFactory {
public:
  static constexpr std::string_view IID = "{24104CC7-3B6C-47B9-BCC7-6F45E755EA0E}";
  virtual ~IItemFactory() = default;
  virtual std::unique_ptr<T> CreateItem() = 0;
  virtual void InitItem(T& AItem) = 0;
};

// Fills its list in InternalLoadData; LoadData brackets that with the load events.
template <class T>
class TCustomListProvider : public TObject, public IListProvider<T> {
public:
  explicit TCustomListProvider(bool AOwnsObjects) : FOwnsObjects(AOwnsObjects), FItemList(AOwnsObjects) {}

  const TClassInfo& GetItemClass() const override { return T::StaticClassInfo(); }
  TObjectList<T>& GetItemList() override { return FItemList; }
  TNotifyEvent& GetOnBeforeLoad() override { return FOnBeforeLoad; }
  TNotifyBoolEvent& GetOnAfterLoad() override { return FOnAfterLoad; }

  [[nodiscard]] std::int32_t LoadData() override {
    if (FOnBeforeLoad.CanInvoke())
      FOnBeforeLoad.Invoke(this);
    const std::int32_t result = InternalLoadData();
    if (FOnAfterLoad.CanInvoke())
      FOnAfterLoad.Invoke(this, result == 0);
    return result;
  }

protected:
  virtual std::int32_t InternalLoadData() = 0;

  TNotifyEvent FOnBeforeLoad;
  TNotifyBoolEvent FOnAfterLoad;
  bool FOwnsObjects;
  TObjectList<T> FItemList;
};

class TCustomItemSaverBase : public TObject {
public:
  TNotifyEvent& GetAfterSave() { return FAfterSave; }

protected:
  TNotifyEvent FAfterSave;
};

// Saves one item in InternalSaveItem; announces each successful save and, after several
// items, each item and the save once.
template <class T>
class TCustomItemSaver : public TCustomItemSaverBase, public IItemSaver<T> {
public:
  [[nodiscard]] std::int32_t SaveItem(T& AItem) override {
    const std::int32_t result = InternalSaveItem(AItem);
    if (result != 0)
      return result;
    FAfterSaveItem.Invoke(AItem);
    FAfterSave.Invoke(this);
    return 0;
  }

  [[nodiscard]] std::int32_t SaveItems(std::span<T* const> AItems) override {
    std::int32_t result;
    {
      // the inner saves stay silent; the events come back also when a save raises
      TEventsSilenced silenced(*this);
      result = InternalSaveItems(AItems);
    }
    if (result != 0)
      return result;
    for (T* item : AItems)
      FAfterSaveItem.Invoke(*item);
    FAfterSave.Invoke(this);
    return 0;
  }

  TNotifyEvent& GetAfterSave() override { return FAfterSave; }
  TAfterSaveItemEvent<T>& GetAfterSaveItem() override { return FAfterSaveItem; }
  const TClassInfo& GetItemClass() const override { return T::StaticClassInfo(); }

protected:
  virtual std::int32_t InternalSaveItem(T& AItem) = 0;
  // Saves the items in order and stops at the first failure, answering its code.
  virtual std::int32_t InternalSaveItems(std::span<T* const> AItems) {
    for (T* item : AItems)
      if (const std::int32_t result = SaveItem(*item); result != 0)
        return result;
    return 0;
  }

  TAfterSaveItemEvent<T> FAfterSaveItem;

private:
  class TEventsSilenced {
  public:
    explicit TEventsSilenced(TCustomItemSaver& ASaver)
        : FSaver(ASaver), FSave(ASaver.FAfterSave.Enabled()), FSaveItem(ASaver.FAfterSaveItem.Enabled()) {
      FSaver.FAfterSave.SetEnabled(false);
      FSaver.FAfterSaveItem.SetEnabled(false);
    }
    ~TEventsSilenced() {
      FSaver.FAfterSave.SetEnabled(FSave);
      FSaver.FAfterSaveItem.SetEnabled(FSaveItem);
    }
    TEventsSilenced(const TEventsSilenced&) = delete;
    TEventsSilenced& operator=(const TEventsSilenced&) = delete;

  private:
    TCustomItemSaver& FSaver;
    bool FSave;
    bool FSaveItem;
  };
};

} // namespace quil
