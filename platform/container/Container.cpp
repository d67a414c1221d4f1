/*
 * Keeps registrations of components and creates or hands out the services they offer. AddPending
 * collects models, and Build checks the whole batch and indexes each service by its type key;
 * until then requests do not see them. A request goes through TryResolveService to Find, which
 * picks a registration under the shared lock, and on to Produce, which runs the factory or takes
 * the stored instance with that lock released. Factories may resolve further services, so
 * per-thread state tracks the nesting. Cleanup empties the container and releases singletons in
 * the reverse order of their creation.
 */
#include "platform/container/Container.h"

#include "platform/Posix.h"
#include "platform/rtl/SharedMutex.h"

#include <algorithm>
#include <atomic>
#include <cxxabi.h>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

namespace quil {

namespace detail {

std::string DemangledTypeName(const std::type_info& AType) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(AType.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(AType.name());
}

// Types are matched by text, not by the address of their type_info. Without a GUID, app::Foo gets
// the key "type:app::Foo"; a '<' in the name marks the type as generic.
TServiceType MakeServiceType(const std::type_info& AType, const TGUID* AIid) {
  TServiceType type;
  type.Name = DemangledTypeName(AType);
  type.Key = AIid != nullptr ? AIid->ToString() : "type:" + type.Name;
  type.Generic = type.Name.find('<') != std::string::npos;
  return type;
}

} // namespace detail

namespace {

using detail::TAnyPtr;
using detail::TComponentModel;
using detail::TComponentModelPtr;
using detail::TServiceEntry;

// The components this thread is creating, innermost last: a component met again is a cycle.
thread_local std::vector<const TComponentModel*> tCreating;
// How deep this thread is in resolutions; failures are logged by the outermost.
thread_local int tDepth = 0;

// Marks a component as being created for as long as the scope lives. With A and B under way,
// entering A again raises with the chain A -> B -> A. The check comes before the push, and a
// constructor that throws runs no destructor, so the list stays balanced.
class TCreatingScope {
public:
  explicit TCreatingScope(const TComponentModel& AModel) {
    if (std::find(tCreating.begin(), tCreating.end(), &AModel) != tCreating.end()) {
      std::string chain;
      for (const TComponentModel* model : tCreating)
        chain += model->ComponentName + " -> ";
      throw EResolveException::CreateFmt("Circular dependency: {}{}", chain, AModel.ComponentName);
    }
    tCreating.push_back(&AModel);
  }
  ~TCreatingScope() { tCreating.pop_back(); }
  TCreatingScope(const TCreatingScope&) = delete;
  TCreatingScope& operator=(const TCreatingScope&) = delete;
};

// Counts nested resolutions on this thread, so that a failure passing up through several factories
// is logged once, where the count is 1.
class TDepthScope {
public:
  TDepthScope() { ++tDepth; }
  ~TDepthScope() { --tDepth; }
  TDepthScope(const TDepthScope&) = delete;
  TDepthScope& operator=(const TDepthScope&) = delete;
  bool Outermost() const { return tDepth == 1; }
};

std::string DisplayName(const TServiceType& AType, std::string_view AName) {
  return AName.empty() ? AType.Name : fmt::format("{} (\"{}\")", AType.Name, AName);
}

} // namespace

// Lock is not held while a factory or the logger runs, as either may call back into the container.
// A TKeyed shares ownership of its model, so a request under way keeps the model alive through a
// Cleanup.
struct TContainer::TState {
  struct TKeyed {
    TComponentModelPtr Model;
    std::size_t Service = 0; // index into the model's services
    const TServiceEntry& Entry() const { return Model->Services[Service]; }
  };

  mutable TSharedMutex Lock; // the registrations
  std::vector<TComponentModelPtr> Pending;
  std::vector<TComponentModelPtr> Models; // built, in registration order
  std::unordered_map<std::string, std::vector<TKeyed>> ByType;

  std::mutex CreatedLock;
  std::vector<TComponentModelPtr> Created; // singletons, in creation order

  mutable std::mutex LoggerLock;
  TContainerLoggerPtr Logger;
  std::atomic<bool> HasLogger{false}; // read on every resolution, without the lock
  std::mutex ModulesLock;
  std::unordered_map<const void*, std::string> ModulePaths;

  void Log(TContainerLogEntry AEntry) {
    TContainerLoggerPtr logger;
    {
      // The pointer is copied under the lock and used outside it: the copy keeps the logger alive
      // if SetLogger replaces it meanwhile.
      std::lock_guard guard(LoggerLock);
      logger = Logger;
    }
    if (logger)
      logger->Log(AEntry);
  }
  bool Logging() const { return HasLogger.load(std::memory_order_acquire); }

  // Caches the path for each anchor address. The reference stays valid after the lock is gone,
  // because an unordered_map keeps its elements in place and no entry is erased.
  const std::string& ModuleOf(const void* AAnchor) {
    std::lock_guard guard(ModulesLock);
    auto found = ModulePaths.find(AAnchor);
    if (found == ModulePaths.end())
      found = ModulePaths.emplace(AAnchor, platform::ModulePathOf(AAnchor).string()).first;
    return found->second;
  }

  std::string CheckBatch(const std::vector<TComponentModelPtr>& ABatch) const;
  TAnyPtr Produce(TContainer& AContainer, const TKeyed& AKeyed, const TServiceType& AType, const void* ARequester);
  void LogFailure(const TServiceType& AType, std::string_view AName, const std::exception& AError);

  // The registration that answers a request, or none. Raises for an ambiguous request.
  std::optional<TKeyed> Find(const TServiceType& AType, std::string_view AName) const {
    std::shared_lock guard(Lock);
    auto found = ByType.find(AType.Key);
    if (found == ByType.end() || found->second.empty())
      return std::nullopt;
    const auto& entries = found->second;
    if (!AName.empty()) {
      for (const TKeyed& keyed : entries)
        if (keyed.Entry().Name == AName)
          return keyed;
      return std::nullopt;
    }
    // The search runs from the back, so the latest unnamed registration wins: with A, then B under
    // the name "x", then C, an unnamed request gets C.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      if (it->Entry().Name.empty())
        return *it;
    // A lone registration answers even though it has a name; two or more named ones raise.
    if (entries.size() == 1)
      return entries.front();
    throw EResolveException::CreateFmt("{} is registered only under names ({}); a name must be given", AType.Name,
                                       entries.size());
  }
};

TContainer::TContainer() : FState(std::make_unique<TState>()) {}

TContainer::~TContainer() {
  try {
    Cleanup();
  } catch (...) {
    // a singleton's destructor raised; nothing is left to release
  }
}

detail::TComponentModel& TContainer::AddPending(std::string AComponentName, const void* ARegistrar) {
  auto model = std::make_shared<TComponentModel>();
  model->ComponentName = std::move(AComponentName);
  model->Module = FState->ModuleOf(ARegistrar);
  std::unique_lock guard(FState->Lock);
  FState->Pending.push_back(model);
  return *model;
}

std::size_t TContainer::PendingCount() const {
  std::shared_lock guard(FState->Lock);
  return FState->Pending.size();
}

// Undoes registrations back to a count taken from PendingCount: noted at 3 and now at 5, the last
// two go. They are destroyed when the function ends, after the lock is released, since their
// instances' destructors may use the container.
void TContainer::DiscardPending(std::size_t AFrom) {
  std::vector<TComponentModelPtr> dropped;
  {
    std::unique_lock guard(FState->Lock);
    if (AFrom < FState->Pending.size()) {
      dropped.assign(FState->Pending.begin() + static_cast<std::ptrdiff_t>(AFrom), FState->Pending.end());
      FState->Pending.resize(AFrom);
    }
  }
}

// Why a batch cannot be taken; empty when it can.
std::string TContainer::TState::CheckBatch(const std::vector<TComponentModelPtr>& ABatch) const {
  // Holds the names used within this batch; ByType covers the earlier ones, so the caller must
  // hold Lock. Unnamed entries may repeat.
  std::unordered_map<std::string, std::vector<std::string>> newNames;
  for (const auto& model : ABatch) {
    if (model->Services.empty())
      return fmt::format("{} is registered without a service", model->ComponentName);
    if (!model->IsInstance && !model->Factory)
      return fmt::format("{} is registered without a way to create it", model->ComponentName);
    for (const TServiceEntry& entry : model->Services) {
      if (entry.Name.empty())
        continue;
      auto& names = newNames[entry.TypeKey];
      bool taken = std::find(names.begin(), names.end(), entry.Name) != names.end();
      if (auto found = ByType.find(entry.TypeKey); !taken && found != ByType.end())
        taken = std::any_of(found->second.begin(), found->second.end(),
                            [&](const TKeyed& K) { return K.Entry().Name == entry.Name; });
      if (taken)
        return fmt::format("The name \"{}\" of {} is registered twice", entry.Name, entry.TypeName);
      names.push_back(entry.Name);
    }
  }
  return {};
}

void TContainer::Build() {
  // A refused batch is released outside the lock: its instances' destructors may use the container.
  std::vector<TComponentModelPtr> batch;
  std::string refusal;
  {
    std::unique_lock guard(FState->Lock);
    // The batch leaves Pending whether it is accepted or not, so after a refusal its components
    // must be registered again.
    batch = std::move(FState->Pending);
    FState->Pending.clear();
    refusal = FState->CheckBatch(batch);
    if (refusal.empty())
      for (const auto& model : batch) {
        // A model with two services enters the index twice, as (model, 0) and (model, 1), so a
        // singleton is shared by both.
        for (std::size_t i = 0; i < model->Services.size(); ++i)
          FState->ByType[model->Services[i].TypeKey].push_back({model, i});
        FState->Models.push_back(model);
      }
  }
  if (!refusal.empty())
    throw ERegistrationException(refusal);
  TContainerLogEntry entry;
  entry.Level = TContainerLogLevel::Debug;
  entry.Text = fmt::format("Container built with {} new registrations", batch.size());
  FState->Log(std::move(entry));
}

TAnyPtr TContainer::ResolveService(const TServiceType& AType, std::string_view AName, const void* ARequester) {
  TAnyPtr service;
  if (!TryResolveService(AType, AName, ARequester, service)) {
    EResolveException error =
        EResolveException::CreateFmt("No component is registered for {}", DisplayName(AType, AName));
    // TryResolveService answers false for a missing registration and logs nothing. Its depth scope
    // has ended here, so 0 means the outermost request; inside a factory, an exception that passes
    // through is logged by the outer call.
    if (tDepth == 0) {
      TContainerLogEntry entry;
      entry.Level = TContainerLogLevel::Error;
      entry.Text = error.Message();
      entry.Exception = std::make_exception_ptr(error);
      FState->Log(std::move(entry));
    }
    throw error;
  }
  return service;
}

TAnyPtr TContainer::TState::Produce(TContainer& AContainer, const TKeyed& AKeyed, const TServiceType& AType,
                                    const void* ARequester) {
  TComponentModel& model = *AKeyed.Model;
  const TServiceEntry& entry = AKeyed.Entry();
  TAnyPtr component;
  if (model.IsInstance) {
    std::lock_guard guard(model.SingletonLock);
    component = model.Instance;
  } else if (model.Lifetime == TLifetime::ltSingleton) {
    {
      std::lock_guard guard(model.SingletonLock);
      component = model.Instance;
    }
    if (!component) {
      TCreatingScope scope(model);
      std::lock_guard guard(model.SingletonLock);
      // Looked at again under the lock, as another thread may have created it since the first
      // look. The lock is kept while the factory runs, so that other threads wait instead of
      // making a second instance.
      if (!model.Instance) {
        model.Instance = model.Factory(AContainer);
        if (model.Instance) {
          std::lock_guard created(CreatedLock);
          // Recorded after the factory returns, so singletons it resolved are already listed: if A
          // creates B, the order is B, A, and Cleanup releases A first.
          Created.push_back(AKeyed.Model);
        }
      }
      component = model.Instance;
    }
  } else {
    // Any other lifetime makes a new component for each request, and the container keeps no
    // reference to it.
    TCreatingScope scope(model);
    component = model.Factory(AContainer);
  }
  if (!component)
    throw EResolveException::CreateFmt("The factory of {} gave nothing", model.ComponentName);

  if (!entry.Generic && Logging()) {
    const std::string requester = ModuleOf(ARequester);
    if (requester != model.Module) {
      // One class registry serves every module here: a type crosses modules safely, and the
      // agent's every start does it, so this is news, not a warning.
      TContainerLogEntry note;
      note.Level = TContainerLogLevel::Info;
      note.Text = fmt::format(
          "resolving non generic type from different modules: {}\r\nrequesting module: {}\r\nregistered module: {}",
          AType.Name, requester, model.Module);
      Log(std::move(note));
    }
  }
  return entry.Cast(component);
}

void TContainer::TState::LogFailure(const TServiceType& AType, std::string_view AName, const std::exception& AError) {
  TContainerLogEntry entry;
  entry.Level = TContainerLogLevel::Error;
  entry.Text = fmt::format("Resolving {} failed: {}", DisplayName(AType, AName), AError.what());
  entry.Exception = std::current_exception();
  Log(std::move(entry));
}

bool TContainer::TryResolveService(const TServiceType& AType, std::string_view AName, const void* ARequester,
                                   TAnyPtr& AService) {
  // Declared outside the try block, so this call still counts when the catch block asks for the
  // depth.
  TDepthScope depth;
  try {
    std::optional<TState::TKeyed> keyed = FState->Find(AType, AName);
    if (!keyed)
      return false;
    AService = FState->Produce(*this, *keyed, AType, ARequester);
    return true;
  } catch (const std::exception& e) {
    if (depth.Outermost())
      FState->LogFailure(AType, AName, e);
    throw;
  }
}

std::vector<TAnyPtr> TContainer::ResolveAllServices(const TServiceType& AType, const void* ARequester) {
  // Copied so that the factories run without Lock. The result follows registration order, named
  // and unnamed entries alike; one failure ends the call and drops what was already collected.
  std::vector<TState::TKeyed> entries;
  {
    std::shared_lock guard(FState->Lock);
    if (auto found = FState->ByType.find(AType.Key); found != FState->ByType.end())
      entries = found->second;
  }
  std::vector<TAnyPtr> result;
  result.reserve(entries.size());
  for (const auto& keyed : entries) {
    TDepthScope depth;
    try {
      result.push_back(FState->Produce(*this, keyed, AType, ARequester));
    } catch (const std::exception& e) {
      if (depth.Outermost())
        FState->LogFailure(AType, keyed.Entry().Name, e);
      throw;
    }
  }
  return result;
}

bool TContainer::HasServiceType(const TServiceType& AType, std::string_view AName) const {
  std::shared_lock guard(FState->Lock);
  auto found = FState->ByType.find(AType.Key);
  if (found == FState->ByType.end())
    return false;
  // Without a name any registration counts, so this can be true for a type whose unnamed request
  // Find refuses as ambiguous.
  if (AName.empty())
    return !found->second.empty();
  return std::any_of(found->second.begin(), found->second.end(),
                     [&](const TState::TKeyed& K) { return K.Entry().Name == AName; });
}

// The shared state is emptied under the locks first, so a request from a destructor below no
// longer finds these registrations. Then go the singletons, latest first, the registered
// instances, which Produce does not list in Created, and last what was still pending.
void TContainer::Cleanup() {
  std::vector<TComponentModelPtr> created;
  std::vector<TComponentModelPtr> models;
  std::vector<TComponentModelPtr> pending;
  {
    std::unique_lock guard(FState->Lock);
    models = std::move(FState->Models);
    pending = std::move(FState->Pending);
    FState->Models.clear();
    FState->Pending.clear();
    FState->ByType.clear();
    std::lock_guard createdGuard(FState->CreatedLock);
    created = std::move(FState->Created);
    FState->Created.clear();
  }
  auto Release = [](TComponentModel& AModel) {
    TAnyPtr instance;
    {
      std::lock_guard guard(AModel.SingletonLock);
      instance = std::move(AModel.Instance);
      AModel.Instance.reset();
    }
    // the instance goes here, outside every lock: its destructor may use the container
  };
  for (auto it = created.rbegin(); it != created.rend(); ++it)
    Release(**it);
  for (auto it = models.rbegin(); it != models.rend(); ++it)
    if ((*it)->IsInstance)
      Release(**it);
  for (auto it = pending.rbegin(); it != pending.rend(); ++it)
    Release(**it);
}

// The flag changes under the same lock as the pointer, so the two agree; a null logger turns
// logging off.
void TContainer::SetLogger(TContainerLoggerPtr ALogger) {
  std::lock_guard guard(FState->LoggerLock);
  FState->Logger = std::move(ALogger);
  FState->HasLogger.store(FState->Logger != nullptr, std::memory_order_release);
}

TContainerLoggerPtr TContainer::GetLogger() const {
  std::lock_guard guard(FState->LoggerLock);
  return FState->Logger;
}

TContainer& GlobalContainer() {
  // Never destroyed: libraries' exit code may still ask it; Cleanup releases what it holds.
  static TContainer* container = new TContainer;
  return *container;
}

} // namespace quil
