/*
 * Keeps the getters of all locator classes in one process-wide table, split first by the locator's
 * type index and then by a text key. Registering, removing and looking up go through the same
 * mutex and build their keys the same way, so a service is found only under the type and name it
 * was registered with. Register and Unregister create a missing registry, while the lookups treat
 * it as empty. TryGet takes a copy of the getter under the lock and runs it after the lock is
 * released.
 */
#include "core/validation/ServiceLocator.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace quil {

std::string ServiceTypeName(const std::type_info& AType) {
  int status = 0;
  // The demangler allocates its result with malloc, so std::free must release it. On failure the
  // pointer is null and the mangled name serves instead.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(AType.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(AType.name());
}

namespace detail {

namespace {

using TRegistry = std::unordered_map<std::string, TGetterDelegate>;

// The registries of all locator classes; the getters run outside the lock.
struct TRegistries {
  std::mutex Lock;
  std::unordered_map<std::type_index, std::unique_ptr<TRegistry>> ByLocator;

  // Callers must hold Lock while they use the reference, because UnregisterAll destroys the
  // registry behind it.
  TRegistry& Of(std::type_index ALocator) {
    auto& registry = ByLocator[ALocator];
    if (!registry)
      registry = std::make_unique<TRegistry>();
    return *registry;
  }
  const TRegistry* Find(std::type_index ALocator) const {
    auto It = ByLocator.find(ALocator);
    return It == ByLocator.end() ? nullptr : It->second.get();
  }
};

// Built on the first call, so static initialisers in other source files can register services
// whatever order they run in.
TRegistries& Registries() {
  static TRegistries Instance;
  return Instance;
}

// Type quil::TJob with name "jobs" gives "quil::TJob|jobs"; without a name the key is
// "quil::TJob|".
std::string KeyOf(const std::type_info& AType, std::string_view AName) {
  return ServiceTypeName(AType) + "|" + std::string(AName);
}

} // namespace

bool TServiceRegistry::Register(std::type_index ALocator, const std::type_info& AType, std::string_view AName,
                                TGetterDelegate AGetter) {
  auto& all = Registries();
  std::lock_guard guard(all.Lock);
  // An existing key keeps its old getter, and the answer is false.
  return all.Of(ALocator).try_emplace(KeyOf(AType, AName), std::move(AGetter)).second;
}

bool TServiceRegistry::Unregister(std::type_index ALocator, const std::type_info& AType, std::string_view AName) {
  auto& all = Registries();
  std::lock_guard guard(all.Lock);
  return all.Of(ALocator).erase(KeyOf(AType, AName)) > 0;
}

void TServiceRegistry::UnregisterAll(std::type_index ALocator) {
  auto& all = Registries();
  std::lock_guard guard(all.Lock);
  all.ByLocator.erase(ALocator);
}

bool TServiceRegistry::Contains(std::type_index ALocator, const std::type_info& AType, std::string_view AName) {
  auto& all = Registries();
  std::lock_guard guard(all.Lock);
  const TRegistry* registry = all.Find(ALocator);
  return registry && registry->contains(KeyOf(AType, AName));
}

bool TServiceRegistry::TryGet(std::type_index ALocator, const std::type_info& AType, std::string_view AName,
                              std::any& AInstance) {
  // Cleared before the lookup, so both early returns leave the caller with an empty instance.
  AInstance.reset();
  TGetterDelegate getter;
  {
    auto& all = Registries();
    std::lock_guard guard(all.Lock);
    const TRegistry* registry = all.Find(ALocator);
    if (!registry)
      return false;
    auto It = registry->find(KeyOf(AType, AName));
    if (It == registry->end())
      return false;
    // A copy, since another thread may unregister the service as soon as the lock is gone.
    getter = It->second;
  }
  // Called without the lock because the mutex is not recursive: a getter that asks a locator for
  // another service would otherwise block on itself.
  AInstance = getter();
  return true;
}

std::int32_t TServiceRegistry::Count(std::type_index ALocator) {
  auto& all = Registries();
  std::lock_guard guard(all.Lock);
  const TRegistry* registry = all.Find(ALocator);
  return registry ? static_cast<std::int32_t>(registry->size()) : 0;
}

std::vector<std::string> TServiceRegistry::Names(std::type_index ALocator) {
  std::vector<std::string> names;
  {
    auto& all = Registries();
    std::lock_guard guard(all.Lock);
    if (const TRegistry* registry = all.Find(ALocator))
      for (const auto& [key, getter] : *registry)
        names.push_back(key);
  }
  // The hash map yields its keys in no fixed order, so they are sorted here. This works on copies
  // and needs no lock.
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace detail
} // namespace quil
