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
  int LStatus = 0;
  std::unique_ptr<char, void (*)(void*)> LName(abi::__cxa_demangle(AType.name(), nullptr, nullptr, &LStatus),
                                               std::free);
  return LStatus == 0 && LName ? std::string(LName.get()) : std::string(AType.name());
}

TServiceType MakeServiceType(const std::type_info& AType, const TGUID* AIid) {
  TServiceType LType;
  LType.Name = DemangledTypeName(AType);
  LType.Key = AIid != nullptr ? AIid->ToString() : "type:" + LType.Name;
  LType.Generic = LType.Name.find('<') != std::string::npos;
  return LType;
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

class TCreatingScope {
public:
  explicit TCreatingScope(const TComponentModel& AModel) {
    if (std::find(tCreating.begin(), tCreating.end(), &AModel) != tCreating.end()) {
      std::string LChain;
      for (const TComponentModel* LModel : tCreating)
        LChain += LModel->ComponentName + " -> ";
      throw EResolveException::CreateFmt("Circular dependency: {}{}", LChain, AModel.ComponentName);
    }
    tCreating.push_back(&AModel);
  }
  ~TCreatingScope() { tCreating.pop_back(); }
  TCreatingScope(const TCreatingScope&) = delete;
  TCreatingScope& operator=(const TCreatingScope&) = delete;
};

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
    TContainerLoggerPtr LLogger;
    {
      std::lock_guard LGuard(LoggerLock);
      LLogger = Logger;
    }
    if (LLogger)
      LLogger->Log(AEntry);
  }
  bool Logging() const { return HasLogger.load(std::memory_order_acquire); }

  const std::string& ModuleOf(const void* AAnchor) {
    std::lock_guard LGuard(ModulesLock);
    auto LFound = ModulePaths.find(AAnchor);
    if (LFound == ModulePaths.end())
      LFound = ModulePaths.emplace(AAnchor, platform::ModulePathOf(AAnchor).string()).first;
    return LFound->second;
  }

  std::string CheckBatch(const std::vector<TComponentModelPtr>& ABatch) const;
  TAnyPtr Produce(TContainer& AContainer, const TKeyed& AKeyed, const TServiceType& AType, const void* ARequester);
  void LogFailure(const TServiceType& AType, std::string_view AName, const std::exception& AError);

  // The registration that answers a request, or none. Raises for an ambiguous request.
  std::optional<TKeyed> Find(const TServiceType& AType, std::string_view AName) const {
    std::shared_lock LGuard(Lock);
    auto LFound = ByType.find(AType.Key);
    if (LFound == ByType.end() || LFound->second.empty())
      return std::nullopt;
    const auto& LEntries = LFound->second;
    if (!AName.empty()) {
      for (const TKeyed& LKeyed : LEntries)
        if (LKeyed.Entry().Name == AName)
          return LKeyed;
      return std::nullopt;
    }
    for (auto LIt = LEntries.rbegin(); LIt != LEntries.rend(); ++LIt)
      if (LIt->Entry().Name.empty())
        return *LIt;
    if (LEntries.size() == 1)
      return LEntries.front();
    throw EResolveException::CreateFmt(
        "{} is registered only under names ({}); a name must be given", AType.Name, LEntries.size());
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
  auto LModel = std::make_shared<TComponentModel>();
  LModel->ComponentName = std::move(AComponentName);
  LModel->Module = FState->ModuleOf(ARegistrar);
  std::unique_lock LGuard(FState->Lock);
  FState->Pending.push_back(LModel);
  return *LModel;
}

std::size_t TContainer::PendingCount() const {
  std::shared_lock LGuard(FState->Lock);
  return FState->Pending.size();
}

void TContainer::DiscardPending(std::size_t AFrom) {
  std::vector<TComponentModelPtr> LDropped;
  {
    std::unique_lock LGuard(FState->Lock);
    if (AFrom < FState->Pending.size()) {
      LDropped.assign(FState->Pending.begin() + static_cast<std::ptrdiff_t>(AFrom), FState->Pending.end());
      FState->Pending.resize(AFrom);
    }
  }
}

// Why a batch cannot be taken; empty when it can.
std::string TContainer::TState::CheckBatch(const std::vector<TComponentModelPtr>& ABatch) const {
  std::unordered_map<std::string, std::vector<std::string>> LNewNames;
  for (const auto& LModel : ABatch) {
    if (LModel->Services.empty())
      return fmt::format("{} is registered without a service", LModel->ComponentName);
    if (!LModel->IsInstance && !LModel->Factory)
      return fmt::format("{} is registered without a way to create it", LModel->ComponentName);
    for (const TServiceEntry& LEntry : LModel->Services) {
      if (LEntry.Name.empty())
        continue;
      auto& LNames = LNewNames[LEntry.TypeKey];
      bool LTaken = std::find(LNames.begin(), LNames.end(), LEntry.Name) != LNames.end();
      if (auto LFound = ByType.find(LEntry.TypeKey); !LTaken && LFound != ByType.end())
        LTaken = std::any_of(LFound->second.begin(), LFound->second.end(),
                             [&](const TKeyed& K) { return K.Entry().Name == LEntry.Name; });
      if (LTaken)
        return fmt::format("The name \"{}\" of {} is registered twice", LEntry.Name, LEntry.TypeName);
      LNames.push_back(LEntry.Name);
    }
  }
  return {};
}

void TContainer::Build() {
  // A refused batch is released outside the lock: its instances' destructors may use the container.
  std::vector<TComponentModelPtr> LBatch;
  std::string LRefusal;
  {
    std::unique_lock LGuard(FState->Lock);
    LBatch = std::move(FState->Pending);
    FState->Pending.clear();
    LRefusal = FState->CheckBatch(LBatch);
    if (LRefusal.empty())
      for (const auto& LModel : LBatch) {
        for (std::size_t I = 0; I < LModel->Services.size(); ++I)
          FState->ByType[LModel->Services[I].TypeKey].push_back({LModel, I});
        FState->Models.push_back(LModel);
      }
  }
  if (!LRefusal.empty())
    throw ERegistrationException(LRefusal);
  TContainerLogEntry LEntry;
  LEntry.Level = TContainerLogLevel::Debug;
  LEntry.Text = fmt::format("Container built with {} new registrations", LBatch.size());
  FState->Log(std::move(LEntry));
}

TAnyPtr TContainer::ResolveService(const TServiceType& AType, std::string_view AName, const void* ARequester) {
  TAnyPtr LService;
  if (!TryResolveService(AType, AName, ARequester, LService)) {
    EResolveException LError =
        EResolveException::CreateFmt("No component is registered for {}", DisplayName(AType, AName));
    if (tDepth == 0) {
      TContainerLogEntry LEntry;
      LEntry.Level = TContainerLogLevel::Error;
      LEntry.Text = LError.Message();
      LEntry.Exception = std::make_exception_ptr(LError);
      FState->Log(std::move(LEntry));
    }
    throw LError;
  }
  return LService;
}

TAnyPtr TContainer::TState::Produce(TContainer& AContainer, const TKeyed& AKeyed, const TServiceType& AType,
                                   const void* ARequester) {
  TComponentModel& LModel = *AKeyed.Model;
  const TServiceEntry& LEntry = AKeyed.Entry();
  TAnyPtr LComponent;
  if (LModel.IsInstance) {
    std::lock_guard LGuard(LModel.SingletonLock);
    LComponent = LModel.Instance;
  } else if (LModel.Lifetime == TLifetime::ltSingleton) {
    {
      std::lock_guard LGuard(LModel.SingletonLock);
      LComponent = LModel.Instance;
    }
    if (!LComponent) {
      TCreatingScope LScope(LModel);
      std::lock_guard LGuard(LModel.SingletonLock);
      if (!LModel.Instance) {
        LModel.Instance = LModel.Factory(AContainer);
        if (LModel.Instance) {
          std::lock_guard LCreated(CreatedLock);
          Created.push_back(AKeyed.Model);
        }
      }
      LComponent = LModel.Instance;
    }
  } else {
    TCreatingScope LScope(LModel);
    LComponent = LModel.Factory(AContainer);
  }
  if (!LComponent)
    throw EResolveException::CreateFmt("The factory of {} gave nothing", LModel.ComponentName);

  if (!LEntry.Generic && Logging()) {
    const std::string LRequester = ModuleOf(ARequester);
    if (LRequester != LModel.Module) {
      TContainerLogEntry LWarning;
      LWarning.Level = TContainerLogLevel::Warning;
      LWarning.Text = fmt::format(
          "resolving non generic type from different modules: {}\r\nrequesting module: {}\r\nregistered module: {}",
          AType.Name, LRequester, LModel.Module);
      Log(std::move(LWarning));
    }
  }
  return LEntry.Cast(LComponent);
}

void TContainer::TState::LogFailure(const TServiceType& AType, std::string_view AName, const std::exception& AError) {
  TContainerLogEntry LEntry;
  LEntry.Level = TContainerLogLevel::Error;
  LEntry.Text = fmt::format("Resolving {} failed: {}", DisplayName(AType, AName), AError.what());
  LEntry.Exception = std::current_exception();
  Log(std::move(LEntry));
}

bool TContainer::TryResolveService(const TServiceType& AType, std::string_view AName, const void* ARequester,
                                   TAnyPtr& AService) {
  TDepthScope LDepth;
  try {
    std::optional<TState::TKeyed> LKeyed = FState->Find(AType, AName);
    if (!LKeyed)
      return false;
    AService = FState->Produce(*this, *LKeyed, AType, ARequester);
    return true;
  } catch (const std::exception& E) {
    if (LDepth.Outermost())
      FState->LogFailure(AType, AName, E);
    throw;
  }
}

std::vector<TAnyPtr> TContainer::ResolveAllServices(const TServiceType& AType, const void* ARequester) {
  std::vector<TState::TKeyed> LEntries;
  {
    std::shared_lock LGuard(FState->Lock);
    if (auto LFound = FState->ByType.find(AType.Key); LFound != FState->ByType.end())
      LEntries = LFound->second;
  }
  std::vector<TAnyPtr> LResult;
  LResult.reserve(LEntries.size());
  for (const auto& LKeyed : LEntries) {
    TDepthScope LDepth;
    try {
      LResult.push_back(FState->Produce(*this, LKeyed, AType, ARequester));
    } catch (const std::exception& E) {
      if (LDepth.Outermost())
        FState->LogFailure(AType, LKeyed.Entry().Name, E);
      throw;
    }
  }
  return LResult;
}

bool TContainer::HasServiceType(const TServiceType& AType, std::string_view AName) const {
  std::shared_lock LGuard(FState->Lock);
  auto LFound = FState->ByType.find(AType.Key);
  if (LFound == FState->ByType.end())
    return false;
  if (AName.empty())
    return !LFound->second.empty();
  return std::any_of(LFound->second.begin(), LFound->second.end(),
                     [&](const TState::TKeyed& K) { return K.Entry().Name == AName; });
}

void TContainer::Cleanup() {
  std::vector<TComponentModelPtr> LCreated;
  std::vector<TComponentModelPtr> LModels;
  std::vector<TComponentModelPtr> LPending;
  {
    std::unique_lock LGuard(FState->Lock);
    LModels = std::move(FState->Models);
    LPending = std::move(FState->Pending);
    FState->Models.clear();
    FState->Pending.clear();
    FState->ByType.clear();
    std::lock_guard LCreatedGuard(FState->CreatedLock);
    LCreated = std::move(FState->Created);
    FState->Created.clear();
  }
  auto Release = [](TComponentModel& AModel) {
    TAnyPtr LInstance;
    {
      std::lock_guard LGuard(AModel.SingletonLock);
      LInstance = std::move(AModel.Instance);
      AModel.Instance.reset();
    }
    // the instance goes here, outside every lock: its destructor may use the container
  };
  for (auto LIt = LCreated.rbegin(); LIt != LCreated.rend(); ++LIt)
    Release(**LIt);
  for (auto LIt = LModels.rbegin(); LIt != LModels.rend(); ++LIt)
    if ((*LIt)->IsInstance)
      Release(**LIt);
  for (auto LIt = LPending.rbegin(); LIt != LPending.rend(); ++LIt)
    Release(**LIt);
}

void TContainer::SetLogger(TContainerLoggerPtr ALogger) {
  std::lock_guard LGuard(FState->LoggerLock);
  FState->Logger = std::move(ALogger);
  FState->HasLogger.store(FState->Logger != nullptr, std::memory_order_release);
}

TContainerLoggerPtr TContainer::GetLogger() const {
  std::lock_guard LGuard(FState->LoggerLock);
  return FState->Logger;
}

TContainer& GlobalContainer() {
  // Never destroyed: libraries' exit code may still ask it; Cleanup releases what it holds.
  static TContainer* LContainer = new TContainer;
  return *LContainer;
}

} // namespace quil
