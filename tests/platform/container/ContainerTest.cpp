// The dependency-injection container: lifetimes, keys, order, failures, threads, clean-up.

#include "platform/container/Container.h"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace quil;

namespace {

// Its identifier is written as text, whereas INamed gives a TGUID; the two differ in the last
// byte, so a container that mixed up the spellings or cut the value short would confuse them.
class IGreeter {
public:
  static constexpr std::string_view IID = "{0F6C8C8E-1D7A-4C1E-9B7E-2A51B6C0D001}";
  virtual ~IGreeter() = default;
  virtual std::string Greet() = 0;
};
class INamed {
public:
  // the other spelling of an IID that interfaces carry
  static constexpr TGUID IID{0x0F6C8C8E, 0x1D7A, 0x4C1E, {0x9B, 0x7E, 0x2A, 0x51, 0xB6, 0xC0, 0xD0, 0x02}};
  virtual ~INamed() = default;
  virtual std::string Name() = 0;
};

// Implements two unrelated interfaces, so that one object can be registered and resolved under
// both.
class TGreeter : public IGreeter, public INamed {
public:
  // The default text lets the container build the class without a factory; cases that register it
  // that way expect "hello".
  explicit TGreeter(std::string AText = "hello") : FText(std::move(AText)) {}
  std::string Greet() override { return FText; }
  std::string Name() override { return "greeter"; }

private:
  std::string FText;
};

// A uses B, B uses A: B takes A lazily. A only looks B up, so that the two singletons do not keep
// each other alive once A was asked.
class IA {
public:
  static constexpr std::string_view IID = "{0F6C8C8E-1D7A-4C1E-9B7E-2A51B6C0D003}";
  virtual ~IA() = default;
  virtual std::string Who() = 0;
  virtual std::string AskB() = 0;
};
class IB {
public:
  static constexpr std::string_view IID = "{0F6C8C8E-1D7A-4C1E-9B7E-2A51B6C0D004}";
  virtual ~IB() = default;
  virtual std::string AskA() = 0;
};
class TA : public IA {
public:
  // The pointer is strong while the constructor runs and is kept weakly afterwards, so somebody
  // else must keep B alive until AskB() is called. In the lazy case the container does, since B is
  // a singleton there.
  explicit TA(std::shared_ptr<IB> AB) : FB(std::move(AB)) {}
  std::string Who() override { return "A"; }
  std::string AskB() override { return FB.lock()->AskA(); }

private:
  std::weak_ptr<IB> FB;
};
class TB : public IB {
public:
  // Takes a handle instead of A itself, so B can be constructed while A is still being made.
  explicit TB(TLazy<IA> AA) : FA(std::move(AA)) {}
  // The handle is followed here, at the first question, when A already exists.
  std::string AskA() override { return "B asked " + FA->Who(); }

private:
  TLazy<IA> FA;
};

// Keeps the entries in memory for the test to read. Log() takes the lock because the container may
// be used from several threads; the test reads Entries without it after the resolution has
// returned in its own thread.
class TMemoryLogger : public TContainerLogger {
public:
  void Log(const TContainerLogEntry& AEntry) noexcept override {
    std::lock_guard LGuard(FLock);
    Entries.push_back(AEntry);
  }
  std::mutex FLock;
  std::vector<TContainerLogEntry> Entries;
};

// One row of the table below: Register runs before Build() and Check after it, on a container made
// fresh for that row. Title becomes part of the test name, so it must be unique and made of
// characters that gtest allows in names.
struct TCase {
  const char* Title;
  std::function<void(TContainer&)> Register;
  std::function<void(TContainer&)> Check;
};

class ContainerCases : public ::testing::TestWithParam<TCase> {};

TEST_P(ContainerCases, Resolves) {
  TContainer LContainer;
  GetParam().Register(LContainer);
  LContainer.Build();
  GetParam().Check(LContainer);
}

const TCase kCases[] = {
    {"PerResolveIsTheDefault", [](TContainer& C) { C.RegisterType<TGreeter>().Implements<IGreeter>(); },
     [](TContainer& C) { EXPECT_NE(C.Resolve<IGreeter>(), C.Resolve<IGreeter>()); }},
    {"SingletonIsOneObject", [](TContainer& C) { C.RegisterType<TGreeter>().Implements<IGreeter>().AsSingleton(); },
     [](TContainer& C) { EXPECT_EQ(C.Resolve<IGreeter>(), C.Resolve<IGreeter>()); }},
    {"InstanceIsTheGivenObject",
     [](TContainer& C) { C.RegisterInstance<IGreeter>(std::make_shared<TGreeter>("mine")); },
     [](TContainer& C) { EXPECT_EQ("mine", C.Resolve<IGreeter>()->Greet()); }},
    {"DelegateRunsForEachResolution",
     [](TContainer& C) {
       // The counter is shared and captured by value, because the factory outlives this lambda and
       // a reference to a local would dangle. It is raised before use, so the first object says
       // "1" and the second "2".
       auto LCount = std::make_shared<int>(0);
       C.RegisterFactory<IGreeter>([LCount] { return std::make_shared<TGreeter>(std::to_string(++*LCount)); });
     },
     [](TContainer& C) {
       EXPECT_EQ("1", C.Resolve<IGreeter>()->Greet());
       EXPECT_EQ("2", C.Resolve<IGreeter>()->Greet());
     }},
    {"OneSingletonServesSeveralInterfaces",
     [](TContainer& C) { C.RegisterType<TGreeter>().Implements<IGreeter>().Implements<INamed>().AsSingleton(); },
     [](TContainer& C) {
       auto LGreeter = C.Resolve<IGreeter>();
       auto LNamed = C.Resolve<INamed>();
       // The two interface pointers point to different parts of the object, so they are compared
       // after a cast back to TGreeter.
       EXPECT_EQ(dynamic_cast<TGreeter*>(LGreeter.get()), dynamic_cast<TGreeter*>(LNamed.get()));
       EXPECT_EQ("greeter", LNamed->Name());
     }},
    {"NamedServicesAndTheDefault",
     [](TContainer& C) {
       // The named service is registered first, so the unnamed request must find "plain" because
       // it has no name and not because it came first.
       C.RegisterType<TGreeter>([](TContainer&) {
          return std::make_shared<TGreeter>("formal");
        }).Implements<IGreeter>("formal");
       C.RegisterType<TGreeter>([](TContainer&) { return std::make_shared<TGreeter>("plain"); }).Implements<IGreeter>();
     },
     [](TContainer& C) {
       EXPECT_EQ("formal", C.Resolve<IGreeter>("formal")->Greet());
       EXPECT_EQ("plain", C.Resolve<IGreeter>()->Greet());
       EXPECT_TRUE(C.HasService<IGreeter>("formal"));
       EXPECT_FALSE(C.HasService<IGreeter>("casual"));
       // TryResolve reports a missing service by its result and leaves the pointer null, where
       // Resolve would throw.
       std::shared_ptr<IGreeter> LMissing;
       EXPECT_FALSE(C.TryResolve<IGreeter>(LMissing, "casual"));
       EXPECT_EQ(nullptr, LMissing);
       std::shared_ptr<INamed> LOtherType;
       EXPECT_FALSE(C.TryResolve<INamed>(LOtherType, "formal")) << "a name of another interface is no match";
     }},
    {"OnlyNamedRegistrationAnswersWithoutName",
     [](TContainer& C) { C.RegisterType<TGreeter>().Implements<IGreeter>("only"); },
     [](TContainer& C) { EXPECT_EQ("hello", C.Resolve<IGreeter>()->Greet()); }},
    {"ResolveAllInRegistrationOrder",
     [](TContainer& C) {
       // Named and unnamed registrations alternate, so a list that put one kind before the other
       // would come out in a different order. It also shows that several unnamed registrations of
       // one interface may stand side by side.
       for (const char* LText : {"one", "two", "three", "four"}) {
         auto LRegistration =
             C.RegisterType<TGreeter>([LText](TContainer&) { return std::make_shared<TGreeter>(LText); });
         if (std::string_view(LText) == "two" || std::string_view(LText) == "four")
           LRegistration.Implements<IGreeter>(LText);
         else
           LRegistration.Implements<IGreeter>();
       }
     },
     [](TContainer& C) {
       std::vector<std::string> LTexts;
       for (auto& LGreeter : C.ResolveAll<IGreeter>())
         LTexts.push_back(LGreeter->Greet());
       EXPECT_EQ((std::vector<std::string>{"one", "two", "three", "four"}), LTexts);
       EXPECT_TRUE(C.ResolveAll<INamed>().empty());
     }},
    {"MissingDependencyIsReportedAtResolveTime",
     [](TContainer& C) {
       // Nothing registers IB. Build() does not run the factories, so the gap shows only when IA
       // is asked for.
       C.RegisterType<TA>([](TContainer& AC) { return std::make_shared<TA>(AC.Resolve<IB>()); }).Implements<IA>();
     },
     [](TContainer& C) {
       EXPECT_TRUE(C.HasService<IA>());
       try {
         C.Resolve<IA>();
         FAIL() << "resolved without IB";
       } catch (const EResolveException& E) {
         // The message has to name the missing IB, although the caller asked for IA.
         EXPECT_NE(std::string::npos, E.Message().find("IB")) << E.Message();
       }
     }},
    {"LazyInjectionBreaksACycle",
     [](TContainer& C) {
       // Resolving IA runs this factory, which resolves IB; B gets just a handle to IA, so the
       // chain ends there and A can be finished. AskB() then goes from A to B, through the handle
       // back to the singleton A, and gives "B asked A".
       C.RegisterType<TA>([](TContainer& AC) { return std::make_shared<TA>(AC.Resolve<IB>()); })
           .Implements<IA>()
           .AsSingleton();
       C.RegisterType<TB>([](TContainer& AC) { return std::make_shared<TB>(AC.ResolveLazy<IA>()); })
           .Implements<IB>()
           .AsSingleton();
     },
     [](TContainer& C) { EXPECT_EQ("B asked A", C.Resolve<IA>()->AskB()); }},
    {"ACycleWithoutLazinessIsReported",
     [](TContainer& C) {
       C.RegisterType<TA>([](TContainer& AC) { return std::make_shared<TA>(AC.Resolve<IB>()); }).Implements<IA>();
       // Asks for IA while IA is still being created, so the container throws here. The return
       // below is not reached and serves to give the lambda its result type.
       C.RegisterType<TB>([](TContainer& AC) {
          AC.Resolve<IA>();
          return std::make_shared<TB>(TLazy<IA>());
        }).Implements<IB>();
     },
     [](TContainer& C) {
       try {
         C.Resolve<IA>();
         FAIL() << "a cycle resolved";
       } catch (const EResolveException& E) {
         EXPECT_NE(std::string::npos, E.Message().find("Circular dependency")) << E.Message();
       }
     }},
};

// Names each test after its Title, so a failure shows the case and not just its index.
INSTANTIATE_TEST_SUITE_P(Container, ContainerCases, ::testing::ValuesIn(kCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Title); });

TEST(Container, BuildIsRepeatableAndRegistrationsCountFromTheirBuild) {
  TContainer LContainer;
  LContainer.RegisterInstance<IGreeter>(std::make_shared<TGreeter>("first"));
  // Registrations wait in a pending list until Build() takes them over.
  EXPECT_FALSE(LContainer.HasService<IGreeter>()) << "not built yet";
  LContainer.Build();
  LContainer.RegisterType<TGreeter>().Implements<INamed>();
  // The second Build() adds the new batch and keeps what the first one made available.
  LContainer.Build();
  EXPECT_EQ("first", LContainer.Resolve<IGreeter>()->Greet());
  EXPECT_EQ("greeter", LContainer.Resolve<INamed>()->Name());
}

TEST(Container, ABatchWithANameGivenTwiceIsRefusedWhole) {
  TContainer LContainer;
  LContainer.RegisterType<TGreeter>().Implements<IGreeter>("x");
  LContainer.Build();
  // This registration is valid by itself, but it shares a batch with the clashing "x" and must be
  // refused along with it.
  LContainer.RegisterType<TGreeter>().Implements<INamed>();
  LContainer.RegisterType<TGreeter>().Implements<IGreeter>("x");
  EXPECT_THROW(LContainer.Build(), ERegistrationException);
  EXPECT_FALSE(LContainer.HasService<INamed>());
  // The refused batch is dropped from the pending list, so it cannot make the next Build() fail
  // again. The "x" of the first batch goes on answering.
  EXPECT_EQ(0u, LContainer.PendingCount());
  EXPECT_EQ("hello", LContainer.Resolve<IGreeter>("x")->Greet());
}

TEST(Container, FailedResolutionReachesTheLogger) {
  TContainer LContainer;
  auto LLogger = std::make_shared<TMemoryLogger>();
  LContainer.SetLogger(LLogger);
  // The failure starts at IB and passes through the factory of IA, so two nested resolutions see
  // the same exception, yet one error entry is expected.
  LContainer.RegisterType<TA>([](TContainer& AC) { return std::make_shared<TA>(AC.Resolve<IB>()); }).Implements<IA>();
  LContainer.Build();
  EXPECT_THROW(LContainer.Resolve<IA>(), EResolveException);
  std::vector<TContainerLogEntry> LErrors;
  for (auto& LEntry : LLogger->Entries)
    if (LEntry.Level == TContainerLogLevel::Error)
      LErrors.push_back(LEntry);
  ASSERT_EQ(1u, LErrors.size()) << "logged once, by the outermost resolution";
  EXPECT_NE(std::string::npos, LErrors[0].Text.find("IA")) << LErrors[0].Text;
  EXPECT_TRUE(LErrors[0].Exception != nullptr);
}

TEST(Container, EightThreadsGetOneSingleton) {
  TContainer LContainer;
  std::atomic<int> LCreated{0};
  // Holds the threads back until all eight have been created, so that their first resolutions fall
  // close together.
  std::atomic<bool> LGo{false};
  LContainer
      .RegisterType<TGreeter>([&](TContainer&) {
        ++LCreated;
        // Gives up the processor in the middle of the creation, which widens the gap in which a
        // second thread could start another one.
        std::this_thread::yield();
        return std::make_shared<TGreeter>();
      })
      .Implements<IGreeter>()
      .AsSingleton();
  LContainer.Build();
  // Each thread writes its own element and the vector is not resized, so no lock is needed; the
  // joins come before the reading.
  std::vector<std::shared_ptr<IGreeter>> LSeen(8);
  std::vector<std::thread> LThreads;
  for (int I = 0; I < 8; ++I)
    LThreads.emplace_back([&, I] {
      while (!LGo)
        std::this_thread::yield();
      for (int N = 0; N < 200; ++N)
        LSeen[I] = LContainer.Resolve<IGreeter>();
    });
  LGo = true;
  for (auto& LThread : LThreads)
    LThread.join();
  EXPECT_EQ(1, LCreated);
  // A set drops equal pointers, so eight references to the same object leave one element.
  EXPECT_EQ(1u, std::set<std::shared_ptr<IGreeter>>(LSeen.begin(), LSeen.end()).size());
}

// Records its own release.
class TTracked : public IGreeter {
public:
  // Keeps a reference to the log, so the log must outlive the tracked objects, including those
  // that the container holds until its destructor runs.
  TTracked(std::string AName, std::vector<std::string>& ALog) : FName(std::move(AName)), FLog(ALog) {}
  ~TTracked() override { FLog.push_back(FName); }
  std::string Greet() override { return FName; }

private:
  std::string FName;
  std::vector<std::string>& FLog;
};

TEST(Container, CleanupReleasesSingletonsInReverseCreationOrderThenInstances) {
  // Declared outside the block so that the container's destructor can still write to it and the
  // count can be checked afterwards.
  std::vector<std::string> LReleased;
  {
    TContainer LContainer;
    LContainer.RegisterInstance<IGreeter>(std::make_shared<TTracked>("instance", LReleased), "instance");
    for (const char* LName : {"first-registered", "second-registered"})
      LContainer
          .RegisterType<TTracked>([&, LName](TContainer&) { return std::make_shared<TTracked>(LName, LReleased); })
          .Implements<IGreeter>(LName)
          .AsSingleton();
    LContainer.Build();
    // created in the other order than registered
    LContainer.Resolve<IGreeter>("second-registered");
    // Creation order is now second-registered, then first-registered. Cleanup runs it backwards,
    // so first-registered goes first, then second-registered, and the given instance last.
    LContainer.Resolve<IGreeter>("first-registered");
    LContainer.Cleanup();
    EXPECT_EQ((std::vector<std::string>{"first-registered", "second-registered", "instance"}), LReleased);
    EXPECT_FALSE(LContainer.HasService<IGreeter>("instance"));
  }
  // The container has been destroyed after its explicit Cleanup(), and the log must still have
  // three entries.
  EXPECT_EQ(3u, LReleased.size()) << "nothing released twice";
}

TEST(Container, TheGlobalContainerIsOnePerProcess) {
  EXPECT_EQ(&GlobalContainer(), &GlobalContainer());
}

} // namespace
