#pragma once
// Services registered by type and name. Each locator class has a registry of its own:
//
//   class TConsoleServices : public TServiceLocatorOf<TConsoleServices> {};
//   TConsoleServices::RegisterService<IItemSaver<TJob>>("jobs", [] { return MakeJobSaver(); });
//   auto saver = TConsoleServices::GetService<IItemSaver<TJob>>("jobs");
//
// A key is the service type's name, "|" and the name, compared exactly; a registration
// without a name uses the empty name. Registrations last until removed or until the program
// ends; they are meant to be made at start-up.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(EServiceLocator, Exception);

// Answers the service instance.
using TGetterDelegate = std::function<std::any()>;

// The name of a C++ type as keys and messages show it ("quil::IItemSaver<quil::TJob>").
std::string ServiceTypeName(const std::type_info& AType);

namespace detail {
// The registry of the locator class ALocator, created on first use.
class TServiceRegistry {
public:
  static bool Register(std::type_index ALocator, const std::type_info& AType, std::string_view AName,
                       TGetterDelegate AGetter);
  static bool Unregister(std::type_index ALocator, const std::type_info& AType, std::string_view AName);
  static void UnregisterAll(std::type_index ALocator);
  static bool Contains(std::type_index ALocator, const std::type_info& AType, std::string_view AName);
  static bool TryGet(std::type_index ALocator, const std::type_info& AType, std::string_view AName,
                     std::any& AInstance);
  static std::int32_t Count(std::type_index ALocator);
  // The keys, in order.
  static std::vector<std::string> Names(std::type_index ALocator);
};
} // namespace detail

template <class TSelf>
class TServiceLocatorOf {
public:
  // False, changing nothing, when the type and name are registered already.
  static bool RegisterService(const std::type_info& ATypeInfo, std::string_view AName, TGetterDelegate AGetter) {
    return detail::TServiceRegistry::Register(typeid(TSelf), ATypeInfo, AName, std::move(AGetter));
  }
  static bool RegisterService(const std::type_info& ATypeInfo, TGetterDelegate AGetter) {
    return RegisterService(ATypeInfo, {}, std::move(AGetter));
  }
  static bool UnregisterService(const std::type_info& ATypeInfo, std::string_view AName = {}) {
    return detail::TServiceRegistry::Unregister(typeid(TSelf), ATypeInfo, AName);
  }
  // Empties this class's registry; other locator classes keep theirs.
  static void UnregisterAllServices() { detail::TServiceRegistry::UnregisterAll(typeid(TSelf)); }
  static bool ContainsService(const std::type_info& ATypeInfo, std::string_view AName = {}) {
    return detail::TServiceRegistry::Contains(typeid(TSelf), ATypeInfo, AName);
  }
  // Calls the getter; without a registration AInstance is empty and the answer false.
  static bool TryGetService(const std::type_info& ATypeInfo, std::string_view AName, std::any& AInstance) {
    return detail::TServiceRegistry::TryGet(typeid(TSelf), ATypeInfo, AName, AInstance);
  }
  static bool TryGetService(const std::type_info& ATypeInfo, std::any& AInstance) {
    return TryGetService(ATypeInfo, {}, AInstance);
  }
  // Raises EServiceLocator "No Service found for class %s and name %s" without a registration.
  static std::any GetService(const std::type_info& ATypeInfo, std::string_view AName = {}) {
    std::any instance;
    if (!TryGetService(ATypeInfo, AName, instance))
      throw EServiceLocator::CreateFmt("No Service found for class {} and name {}", ServiceTypeName(ATypeInfo), AName);
    return instance;
  }
  static std::int32_t GetServiceCount() { return detail::TServiceRegistry::Count(typeid(TSelf)); }
  static std::vector<std::string> GetServicesNames() { return detail::TServiceRegistry::Names(typeid(TSelf)); }

  // Typed forms: services of interface type I, handed out as std::shared_ptr<I>.
  template <class I>
  static bool RegisterService(std::string_view AName, std::function<std::shared_ptr<I>()> AGetter) {
    return RegisterService(typeid(I), AName, [getter = std::move(AGetter)]() -> std::any { return getter(); });
  }
  template <class I>
  static std::shared_ptr<I> GetService(std::string_view AName = {}) {
    return std::any_cast<std::shared_ptr<I>>(GetService(typeid(I), AName));
  }
  template <class I>
  static bool TryGetService(std::string_view AName, std::shared_ptr<I>& AInstance) {
    std::any instance;
    AInstance.reset();
    if (!TryGetService(typeid(I), AName, instance))
      return false;
    AInstance = std::any_cast<std::shared_ptr<I>>(instance);
    return true;
  }
};

class TServiceLocator : public TServiceLocatorOf<TServiceLocator> {};

} // namespace quil
