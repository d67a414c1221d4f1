#include "core/validation/ServiceLocator.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>


namespace quil {

std::string ServiceTypeName(const std::type_info& AType) {
  int LStatus = 0;
  std::unique_ptr<char, void (*)(void*)> LName(abi::__cxa_demangle(AType.name(), nullptr, nullptr, &LStatus), std::free);
  return LStatus == 0 && LName ? std::string(LName.get()) : std::string(AType.name());
}

namespace detail {

namespace {

using TRegistry = std::unordered_map<std::string, TGetterDelegate>;

// The registries of all locator classes; the getters run outside the lock.
struct TRegistries {
  std::mutex Lock;
  std::unordered_map<std::type_index, std::unique_ptr<TRegistry>> ByLocator;

  TRegistry& Of(std::type_index ALocator) {
    auto& LRegistry = ByLocator[ALocator];
    if (!LRegistry) LRegistry = std::make_unique<TRegistry>();
    return *LRegistry;
  }
  const TRegistry* Find(std::type_index ALocator) const {
    auto It = ByLocator.find(ALocator);
    return It == ByLocator.end() ? nullptr : It->second.get();
  }
};

TRegistries& Registries() {
  static TRegistries Instance;
  return Instance;
}

std::string KeyOf(const std::type_info& AType, std::string_view AName) {
  return ServiceTypeName(AType) + "|" + std::string(AName);
}

} // namespace

bool TServiceRegistry::Register(std::type_index ALocator, const std::type_info& AType, std::string_view AName,
                                TGetterDelegate AGetter) {
  auto& LAll = Registries();
  std::lock_guard LGuard(LAll.Lock);
  return LAll.Of(ALocator).try_emplace(KeyOf(AType, AName), std::move(AGetter)).second;
}

bool TServiceRegistry::Unregister(std::type_index ALocator, const std::type_info& AType, std::string_view AName) {
  auto& LAll = Registries();
  std::lock_guard LGuard(LAll.Lock);
  return LAll.Of(ALocator).erase(KeyOf(AType, AName)) > 0;
}

void TServiceRegistry::UnregisterAll(std::type_index ALocator) {
  auto& LAll = Registries();
  std::lock_guard LGuard(LAll.Lock);
  LAll.ByLocator.erase(ALocator);
}

bool TServiceRegistry::Contains(std::type_index ALocator, const std::type_info& AType, std::string_view AName) {
  auto& LAll = Registries();
  std::lock_guard LGuard(LAll.Lock);
  const TRegistry* LRegistry = LAll.Find(ALocator);
  return LRegistry && LRegistry->contains(KeyOf(AType, AName));
}

bool TServiceRegistry::TryGet(std::type_index ALocator, const std::type_info& AType, std::string_view AName,
                              std::any& AInstance) {
  AInstance.reset();
  TGetterDelegate LGetter;
  {
    auto& LAll = Registries();
    std::lock_guard LGuard(LAll.Lock);
    const TRegistry* LRegistry = LAll.Find(ALocator);
    if (!LRegistry) return false;
    auto It = LRegistry->find(KeyOf(AType, AName));
    if (It == LRegistry->end()) return false;
    LGetter = It->second;
  }
  AInstance = LGetter();
  return true;
}

std::int32_t TServiceRegistry::Count(std::type_index ALocator) {
  auto& LAll = Registries();
  std::lock_guard LGuard(LAll.Lock);
  const TRegistry* LRegistry = LAll.Find(ALocator);
  return LRegistry ? static_cast<std::int32_t>(LRegistry->size()) : 0;
}

std::vector<std::string> TServiceRegistry::Names(std::type_index ALocator) {
  std::vector<std::string> LNames;
  {
    auto& LAll = Registries();
    std::lock_guard LGuard(LAll.Lock);
    if (const TRegistry* LRegistry = LAll.Find(ALocator))
      for (const auto& [LKey, LGetter] : *LRegistry) LNames.push_back(LKey);
  }
  std::sort(LNames.begin(), LNames.end());
  return LNames;
}

} // namespace detail
} // namespace quil
