#pragma once
// The executors of job actions: one per action class, implemented by the programs that run
// jobs and found by the class of the action they run.

#include <functional>
#include <memory>
#include <string_view>

#include "model/jobs/JobManagement.h"
#include "platform/typeinfo/Record.h"

namespace quil {

class TJobAction;

// Asked whether the work may go on.
using TCanContinueFunc = std::function<bool()>;
using TJobActionClass = const TClassInfo&;

class IJobActionExecutionComposite {
public:
  static constexpr std::string_view IID = "{08E26C56-66A2-4DCF-AE07-048EEC62567E}";
  virtual ~IJobActionExecutionComposite() = default;
  virtual TJobResult Execute(TJobAction& AAction, const TCanContinueFunc& ACanContinueFunc) = 0;
};

class IJobActionExecution : public IJobActionExecutionComposite {
public:
  static constexpr std::string_view IID = "{4E219010-B3BA-4EF6-8EFD-F4153CDFBED0}";
  virtual TJobActionClass ActionClass() const = 0;
};
using IJobActionExecutionPtr = std::shared_ptr<IJobActionExecution>;

// The container calls Initialize after construction.
class IContainerInitializable {
public:
  virtual ~IContainerInitializable() = default;
  virtual void Initialize() = 0;
};

class TJobActionExecution : public TObject, public IJobActionExecution, public IContainerInitializable {
  QUIL_CLASS(TJobActionExecution, TObject);

public:
  TJobResult Execute(TJobAction& AAction, const TCanContinueFunc& ACanContinueFunc) override {
    return ExecuteAction(AAction, ACanContinueFunc);
  }
  // Raises ENotImplemented unless the class is bound to an action class.
  TJobActionClass ActionClass() const override;
  void Initialize() override {}

protected:
  // The work proper.
  virtual TJobResult ExecuteAction(TJobAction& AAction, const TCanContinueFunc& ACanContinueFunc) = 0;
};

// The execution bound to action class T; a concrete execution derives from it and implements
// ExecuteAction.
template <class T>
class TJobActionExecutionOf : public TJobActionExecution {
  static_assert(std::is_base_of_v<TJobAction, T>);

public:
  TJobActionClass ActionClass() const override { return T::StaticClassInfo(); }
  static TJobActionClass ActionClassFromClass() { return T::StaticClassInfo(); }
};

} // namespace quil
