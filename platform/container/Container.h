#pragma once
// The process-wide dependency-injection container that every module of a process shares.
//
//   auto& container = GlobalContainer();
//   container.RegisterType<TMD5Checksum>().Implements<IMD5Checksum>().Implements<IChecksum>().AsSingleton();
//   container.RegisterType<TStatusReporter>([](TContainer& C) {
//     return std::make_shared<TStatusReporter>(C.Resolve<IServerRequestSender>());
//   }).Implements<IClientStatusReporter>();
//   container.Build();
//   auto checksum = container.Resolve<IMD5Checksum>();
//
// A service is keyed by its interface's GUID (the IID constant) plus an optional name, so one
// interface is the same service in every module; a type without an IID is keyed by its C++
// name. Registrations take effect with the next Build, which may run again after more
// registrations; what a component needs is resolved only when it is created. Each registration
// supplies the code that wires its constructor. Resolution is safe from many threads and a
// singleton is created once. Lifetimes: per resolve (the default) or singleton.
//
// With a logger installed, failed resolutions are logged, and so is a non-generic service
// that one module asks for and another registered: each module carries its own copy of the
// registration and resolution templates, which tells the container who is asking.

#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

// Template code that must stay in the module that calls it, so that the container knows which
// module registers or asks.
#define QUIL_MODULE_LOCAL __attribute__((visibility("hidden")))

namespace quil {

QUIL_DECLARE_EXCEPTION(EContainerException, Exception);
// A registration the container cannot take (raised by Build).
QUIL_DECLARE_EXCEPTION(ERegistrationException, EContainerException);
// A service that cannot be resolved: not registered, ambiguous, circular, or its wiring raised.
QUIL_DECLARE_EXCEPTION(EResolveException, EContainerException);

enum class TLifetime { ltTransient, ltSingleton };

// The container's own log entries, handed to the installed logger.
enum class TContainerLogLevel { Trace, Debug, Text, Info, Warning, Error, Fatal };
enum class TContainerLogKind { Text, Value, Entering, Leaving };
enum class TContainerValueKind { Integer, Boolean, Enumeration, String, Float, Object, Int64, Pointer, Other };

struct TContainerLogEntry {
  TContainerLogKind Kind = TContainerLogKind::Text;
  TContainerLogLevel Level = TContainerLogLevel::Text;
  std::string Text;             // the message, the value's name or the method's name
  std::exception_ptr Exception; // a failure that the text reports
  TContainerValueKind ValueKind = TContainerValueKind::Other;
  std::string ValueText; // the value as text, for every kind
  std::int64_t IntValue = 0;
  double FloatValue = 0.0;
  bool BoolValue = false;
  const void* PointerValue = nullptr;
};

class TContainerLogger {
public:
  virtual ~TContainerLogger() = default;
  virtual void Log(const TContainerLogEntry& AEntry) noexcept = 0;
};
using TContainerLoggerPtr = std::shared_ptr<TContainerLogger>;

// How the container names and keys a service type.
struct TServiceType {
  std::string Key;  // the braced upper-case GUID, or "type:" and the C++ name
  std::string Name; // the C++ name ("quil::ICryptography")
  bool Generic = false;
};

class TContainer;

namespace detail {

using TAnyPtr = std::shared_ptr<void>;

// The C++ name of a type, demangled.
std::string DemangledTypeName(const std::type_info& AType);
TServiceType MakeServiceType(const std::type_info& AType, const TGUID* AIid);

template <class T>
concept HasIid = requires {
  T::IID;
};

template <class T>
QUIL_MODULE_LOCAL const TServiceType& ServiceTypeOf() {
  static const TServiceType type = [] {
    if constexpr (HasIid<T>) {
      using TIid = std::remove_cvref_t<decltype(T::IID)>;
      if constexpr (std::is_same_v<TIid, TGUID>) {
        const TGUID iid = T::IID;
        return MakeServiceType(typeid(T), &iid);
      } else {
        const TGUID iid = TGUID::Parse(std::string_view(T::IID));
        return MakeServiceType(typeid(T), &iid);
      }
    } else {
      return MakeServiceType(typeid(T), nullptr);
    }
  }();
  return type;
}

// An address inside the calling module: each module has its own copy of this function.
QUIL_MODULE_LOCAL inline const void* ModuleAnchor() noexcept {
  static const char anchor = 0;
  return &anchor;
}

struct TServiceEntry {
  const TServiceType* Type = nullptr; // lives in the registering module, kept loaded
  std::string TypeKey;
  std::string TypeName;
  bool Generic = false;
  std::string Name;
  // From the component (pointing at the component type) to the service's interface.
  std::function<TAnyPtr(const TAnyPtr&)> Cast;
};

class TComponentModel {
public:
  std::string ComponentName;
  std::function<TAnyPtr(TContainer&)> Factory;
  TLifetime Lifetime = TLifetime::ltTransient;
  bool IsInstance = false;
  std::vector<TServiceEntry> Services;
  std::string Module; // the file of the module that registered it

  std::mutex SingletonLock; // held while the singleton is created
  TAnyPtr Instance;
};
using TComponentModelPtr = std::shared_ptr<TComponentModel>;

} // namespace detail

// Resolves its service on first use, once, from any thread. A failed resolution raises and is
// tried again on the next use.
template <class I>
class TLazy {
public:
  TLazy() = default;
  explicit TLazy(std::function<std::shared_ptr<I>()> AFactory) : FState(std::make_shared<TState>()) {
    FState->Factory = std::move(AFactory);
  }
  const std::shared_ptr<I>& Value() const {
    if (!FState)
      throw EResolveException("Lazy value without a factory");
    std::call_once(FState->Once, [this] { FState->Value = FState->Factory(); });
    return FState->Value;
  }
  I* operator->() const { return Value().get(); }
  bool IsValueCreated() const { return FState && FState->Value != nullptr; }

private:
  struct TState {
    std::once_flag Once;
    std::function<std::shared_ptr<I>()> Factory;
    std::shared_ptr<I> Value;
  };
  std::shared_ptr<TState> FState;
};

// A registration being made; its settings count from the next Build.
template <class T>
class TRegistration {
public:
  explicit TRegistration(detail::TComponentModel& AModel) : FModel(&AModel) {}

  // Serves the component as I, optionally under a name.
  template <class I>
  QUIL_MODULE_LOCAL TRegistration& Implements(std::string_view AName = {}) {
    static_assert(std::is_convertible_v<T*, I*>, "the component does not implement this service");
    const TServiceType& type = detail::ServiceTypeOf<I>();
    detail::TServiceEntry entry;
    entry.Type = &type;
    entry.TypeKey = type.Key;
    entry.TypeName = type.Name;
    entry.Generic = type.Generic;
    entry.Name = std::string(AName);
    entry.Cast = [](const detail::TAnyPtr& AComponent) -> detail::TAnyPtr {
      return std::static_pointer_cast<I>(std::static_pointer_cast<T>(AComponent));
    };
    FModel->Services.push_back(std::move(entry));
    return *this;
  }
  TRegistration& AsSingleton() {
    FModel->Lifetime = TLifetime::ltSingleton;
    return *this;
  }
  TRegistration& AsTransient() {
    FModel->Lifetime = TLifetime::ltTransient;
    return *this;
  }

private:
  detail::TComponentModel* FModel;
};

class TContainer {
public:
  TContainer();
  ~TContainer();
  TContainer(const TContainer&) = delete;
  TContainer& operator=(const TContainer&) = delete;

  // A component created by AFactory, which resolves what the constructor needs from the
  // container it is given.
  template <class T>
  QUIL_MODULE_LOCAL TRegistration<T> RegisterType(std::function<std::shared_ptr<T>(TContainer&)> AFactory) {
    auto& model = AddPending(detail::DemangledTypeName(typeid(T)), detail::ModuleAnchor());
    model.Factory = [factory = std::move(AFactory)](TContainer& AContainer) -> detail::TAnyPtr {
      return factory(AContainer);
    };
    return TRegistration<T>(model);
  }
  template <class T>
  requires std::is_default_constructible_v<T> QUIL_MODULE_LOCAL TRegistration<T> RegisterType() {
    return RegisterType<T>([](TContainer&) { return std::make_shared<T>(); });
  }
  // An object made elsewhere, served as I; the container keeps a reference until Cleanup.
  template <class I>
  QUIL_MODULE_LOCAL TRegistration<I> RegisterInstance(std::shared_ptr<I> AInstance, std::string_view AName = {}) {
    auto& model = AddPending(detail::DemangledTypeName(typeid(I)), detail::ModuleAnchor());
    model.IsInstance = true;
    model.Lifetime = TLifetime::ltSingleton;
    model.Instance = std::move(AInstance);
    TRegistration<I> registration(model);
    registration.template Implements<I>(AName);
    return registration;
  }
  // A delegate that answers the service each time it is resolved (per resolve by default).
  template <class I>
  QUIL_MODULE_LOCAL TRegistration<I> RegisterFactory(std::function<std::shared_ptr<I>()> ADelegate,
                                                     std::string_view AName = {}) {
    auto registration = RegisterType<I>([delegate = std::move(ADelegate)](TContainer&) { return delegate(); });
    registration.template Implements<I>(AName);
    return registration;
  }

  // Makes the registrations made since the last Build resolvable. Raises
  // ERegistrationException, taking none of them, for a name given twice to one service.
  void Build();

  // Without a name: the last registration of I made without a name, or the only one of I.
  template <class I>
  QUIL_MODULE_LOCAL std::shared_ptr<I> Resolve(std::string_view AName = {}) {
    return std::static_pointer_cast<I>(ResolveService(detail::ServiceTypeOf<I>(), AName, detail::ModuleAnchor()));
  }
  // False, with AService empty, when the service is not registered; a registered service
  // whose creation fails raises all the same.
  template <class I>
  QUIL_MODULE_LOCAL bool TryResolve(std::shared_ptr<I>& AService, std::string_view AName = {}) {
    AService.reset();
    detail::TAnyPtr service;
    if (!TryResolveService(detail::ServiceTypeOf<I>(), AName, detail::ModuleAnchor(), service))
      return false;
    AService = std::static_pointer_cast<I>(service);
    return true;
  }
  // Every registration of I, named ones included, in registration order.
  template <class I>
  QUIL_MODULE_LOCAL std::vector<std::shared_ptr<I>> ResolveAll() {
    std::vector<std::shared_ptr<I>> result;
    for (auto& service : ResolveAllServices(detail::ServiceTypeOf<I>(), detail::ModuleAnchor()))
      result.push_back(std::static_pointer_cast<I>(service));
    return result;
  }
  template <class I>
  QUIL_MODULE_LOCAL bool HasService(std::string_view AName = {}) const {
    return HasServiceType(detail::ServiceTypeOf<I>(), AName);
  }
  // Resolved on first use: breaks a cycle of constructors.
  template <class I>
  QUIL_MODULE_LOCAL TLazy<I> ResolveLazy(std::string_view AName = {}) {
    return TLazy<I>(ResolveFactory<I>(AName));
  }
  // Resolves anew on every call.
  template <class I>
  QUIL_MODULE_LOCAL std::function<std::shared_ptr<I>()> ResolveFactory(std::string_view AName = {}) {
    return [this, name = std::string(AName)] { return Resolve<I>(name); };
  }

  // Releases the singletons, the last created first, then the instances, the last registered
  // first, and forgets every registration.
  void Cleanup();

  void SetLogger(TContainerLoggerPtr ALogger);
  TContainerLoggerPtr GetLogger() const;

  // Registrations not yet built; a module whose registration fails has its own taken back.
  std::size_t PendingCount() const;
  void DiscardPending(std::size_t AFrom);

  // The non-template core, also for callers that key services themselves.
  detail::TAnyPtr ResolveService(const TServiceType& AType, std::string_view AName, const void* ARequester);
  bool TryResolveService(const TServiceType& AType, std::string_view AName, const void* ARequester,
                         detail::TAnyPtr& AService);
  std::vector<detail::TAnyPtr> ResolveAllServices(const TServiceType& AType, const void* ARequester);
  bool HasServiceType(const TServiceType& AType, std::string_view AName) const;

private:
  struct TState;
  detail::TComponentModel& AddPending(std::string AComponentName, const void* ARegistrar);
  std::unique_ptr<TState> FState;
};

// The container of this process.
TContainer& GlobalContainer();

} // namespace quil
