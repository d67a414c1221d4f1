#pragma once
// String-keyed tables with an optional case-insensitive key and a cursor of their own.

#include "platform/rtl/TextCompare.h"

#include <cstdint>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quil {

template <typename T>
class TBasicHash {
public:
  using TMap = std::unordered_map<std::string, T>;

  explicit TBasicHash(bool ACaseSensitive) : FCaseSensitive(ACaseSensitive) {}
  virtual ~TBasicHash() = default;
  TBasicHash(const TBasicHash&) = delete;
  TBasicHash& operator=(const TBasicHash&) = delete;

  // The value of the key, or the table's answer for a missing key.
  virtual T GetItems(std::string_view AKey) const {
    auto it = FItems.find(ApplyCaseSensitivity(AKey));
    return it != FItems.end() ? it->second : MissingValue();
  }
  virtual void SetItems(std::string_view AKey, T AValue) {
    FItems.insert_or_assign(ApplyCaseSensitivity(AKey), std::move(AValue));
  }

  bool Exists(std::string_view AKey) const { return FItems.contains(ApplyCaseSensitivity(AKey)); }
  void Delete(std::string_view AKey) { FItems.erase(ApplyCaseSensitivity(AKey)); }
  void Clear() { FItems.clear(); }
  int GetItemCount() const noexcept { return static_cast<int>(FItems.size()); }
  // A live view of the keys, as stored (in lower case when keys ignore case).
  auto GetKeyNames() const { return std::views::keys(FItems); }

  // Iteration in the table's inner order; the table must not change meanwhile.
  void Restart() noexcept { FCursor.reset(); }
  bool Next() {
    if (!FCursor)
      FCursor = FItems.begin();
    else if (*FCursor != FItems.end())
      ++*FCursor;
    return *FCursor != FItems.end();
  }
  std::string GetCurrentKey() const { return FCursor && *FCursor != FItems.end() ? (*FCursor)->first : std::string(); }

protected:
  virtual T MissingValue() const { return T{}; }
  std::string ApplyCaseSensitivity(std::string_view AKey) const {
    return FCaseSensitive ? std::string(AKey) : LowerCase(AKey);
  }

  TMap FItems;
  std::optional<typename TMap::iterator> FCursor;
  bool FCaseSensitive;
};

class TIntegerHash : public TBasicHash<int32_t> {
public:
  using TBasicHash::TBasicHash;

protected:
  int32_t MissingValue() const override { return -1; }
};

class TStringHash : public TBasicHash<std::string> {
public:
  using TBasicHash::TBasicHash;
};

// Values are objects, owned by the table when AOwnsObjects: freed when their entry is
// replaced or removed, and with the table.
template <typename T>
class TObjectHash : public TBasicHash<T*> {
public:
  TObjectHash(bool AOwnsObjects, bool ACaseSensitive) : TBasicHash<T*>(ACaseSensitive), FOwnsObjects(AOwnsObjects) {}
  ~TObjectHash() override { Clear(); }

  void SetItems(std::string_view AKey, T* AValue) override {
    std::string key = this->ApplyCaseSensitivity(AKey);
    auto it = this->FItems.find(key);
    if (it != this->FItems.end()) {
      if (FOwnsObjects && it->second != AValue)
        delete it->second;
      it->second = AValue;
    } else {
      this->FItems.emplace(std::move(key), AValue);
    }
  }
  void Delete(std::string_view AKey) {
    auto it = this->FItems.find(this->ApplyCaseSensitivity(AKey));
    if (it == this->FItems.end())
      return;
    if (FOwnsObjects)
      delete it->second;
    this->FItems.erase(it);
  }
  void Clear() {
    if (FOwnsObjects)
      for (auto& entry : this->FItems)
        delete entry.second;
    this->FItems.clear();
  }
  // Clears the list and adds every value of the table.
  void FillIntoObjectList(std::vector<T*>* AList) const {
    if (AList == nullptr)
      return;
    AList->clear();
    for (const auto& entry : this->FItems)
      AList->push_back(entry.second);
  }

private:
  bool FOwnsObjects;
};

} // namespace quil
