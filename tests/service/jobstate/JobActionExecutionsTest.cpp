// The composite's choice of execution and the parent execution's walk over its steps.

#include "service/jobs/JobActionExecutions.h"
#include "model/jobactions/WakeOnLanJobAction.h"

#include <gtest/gtest.h>

using namespace quil;

namespace {

// Runs steps: a step's MessageCode is the result it answers.
class TStepExecution : public TJobActionExecutionOf<TChildJobAction> {
public:
  // Ids of the steps in the order they were handed over. A step is added before its message code
  // is looked at, so a step that throws is listed too.
  std::vector<std::string> Ran;

protected:
  TJobResult ExecuteAction(TJobAction& AAction, const TCanContinueFunc&) override {
    auto& child = static_cast<TChildJobAction&>(AAction);
    Ran.push_back(child.GetChildExecId());
    // A negative code stands for no result: it takes the throwing path before the cast below, as
    // the -1 of the last test does.
    if (child.GetMessageCode() < 0)
      throw std::runtime_error("step failed hard");
    return static_cast<TJobResult>(child.GetMessageCode());
  }
};

// Keeps the calls of the two overloads that take a TJobLogMessageCode and ignores the two that
// take a string in its place, so Calls counts the first kind alone.
class TRecordingSubReporter : public ISubJobExecStateReporter {
public:
  std::vector<std::string> Calls;
  // Id of the child whose start is refused. The start is recorded before the id is compared, so a
  // refused start still appears in Calls.
  std::string AbortAt;
  TJobStartResult ReportStarted(const std::string& AParent, const std::string& AChild, const std::string& AJob,
                                TJobLogMessageCode, TQuilItemKind) override {
    Calls.push_back("start " + AParent + " " + AChild + " " + AJob);
    return AChild == AbortAt ? TJobStartResult::srAborted : TJobStartResult::srAllowed;
  }
  TJobStartResult ReportStarted(const std::string&, const std::string&, const std::string&, const std::string&,
                                TQuilItemKind) override {
    return TJobStartResult::srAllowed;
  }
  void ReportFinished(const std::string&, const std::string& AChild, const std::string&, TJobResult AResult,
                      TJobLogMessageCode AErrorCode) override {
    // The result is written as its number: a step that ends with jrFailed and error code 42 gives
    // "end b 2 42".
    Calls.push_back("end " + AChild + " " + std::to_string(static_cast<int>(AResult)) + " " +
                    std::to_string(AErrorCode));
  }
  void ReportFinished(const std::string&, const std::string&, const std::string&, TJobResult,
                      const std::string&) override {}
};

struct TFixture {
  TFixture() {
    // The composite and the parent execution need each other, so both get a function instead of a
    // pointer. Parent is still null here; the function reads the member when it is called, by
    // which time the next statement has set it.
    Composite = std::make_shared<TJobActionExecutionComposite>([this] {
      return std::vector<IJobActionExecutionPtr>{Parent, Steps};
    });
    Parent = std::make_shared<TParentJobActionExecution>([this] { return Composite; }, Reporter);
  }
  ~TFixture() { Composite->Dispose(); }
  // The wanted result travels as the step's message code, which TStepExecution casts back:
  // jrFailed goes in as 2 and comes out as jrFailed.
  void AddStep(TParentJobAction& AParent, const std::string& AId, TJobResult AResult, int AErrorCode = 0) {
    auto child = std::make_unique<TChildJobAction>();
    child->SetChildExecId(AId);
    child->SetMessageCode(static_cast<int>(AResult));
    child->SetErrorCode(AErrorCode);
    AParent.GetChildren().Add(std::move(child));
  }
  std::shared_ptr<TRecordingSubReporter> Reporter = std::make_shared<TRecordingSubReporter>();
  std::shared_ptr<TStepExecution> Steps = std::make_shared<TStepExecution>();
  std::shared_ptr<TParentJobActionExecution> Parent;
  std::shared_ptr<TJobActionExecutionComposite> Composite;
  TCanContinueFunc Always = [] { return true; };
};

TEST(JobActionExecutions, StepsRunInOrderUntilOneFails) {
  TFixture f;
  TParentJobAction parent;
  parent.SetJobExecId("{EXEC}");
  f.AddStep(parent, "a", TJobResult::jrSuccessful);
  f.AddStep(parent, "b", TJobResult::jrFailed, 42);
  f.AddStep(parent, "c", TJobResult::jrSuccessful);
  EXPECT_EQ(TJobResult::jrFailed, f.Composite->Execute(parent, f.Always));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), f.Steps->Ran);
  // Two steps ran, with a start and an end each: start a, end a, start b, end b. Step c is not
  // even announced, and index 3 is the end of b.
  ASSERT_EQ(4u, f.Reporter->Calls.size());
  EXPECT_EQ("start {EXEC} a " + parent.GetJobId(), f.Reporter->Calls[0]);
  EXPECT_EQ("end b 2 42", f.Reporter->Calls[3]);
}

TEST(JobActionExecutions, EmptyAbortedStoppedAndUnknownActions) {
  TFixture f;
  TParentJobAction empty;
  EXPECT_EQ(TJobResult::jrSuccessful, f.Composite->Execute(empty, f.Always));

  TParentJobAction aborted;
  f.AddStep(aborted, "a", TJobResult::jrSuccessful);
  f.AddStep(aborted, "b", TJobResult::jrSuccessful);
  f.Reporter->AbortAt = "b";
  // A refused start makes the whole action jrSkipped, although step a had already succeeded.
  EXPECT_EQ(TJobResult::jrSkipped, f.Composite->Execute(aborted, f.Always));
  EXPECT_EQ((std::vector<std::string>{"a"}), f.Steps->Ran);

  int asked = 0;
  // Says yes to the first question and no to later ones, so a runs and b does not. A stop of this
  // kind still counts as jrSuccessful, unlike the refusal above.
  TCanContinueFunc stopAfterOne = [&] { return asked++ == 0; };
  f.Steps->Ran.clear();
  // The same action is run again; with b still refused, the test could not tell which of the two
  // ways had stopped it.
  f.Reporter->AbortAt.clear();
  EXPECT_EQ(TJobResult::jrSuccessful, f.Composite->Execute(aborted, stopAfterOne));
  EXPECT_EQ((std::vector<std::string>{"a"}), f.Steps->Ran);

  // Neither execution in the composite takes this action; that gives a failed result, not an
  // exception.
  TWakeOnLanJobAction unknown;
  EXPECT_EQ(TJobResult::jrFailed, f.Composite->Execute(unknown, f.Always));
}

TEST(JobActionExecutions, AStepThatRaisesIsReportedEndedAndTheErrorGoesOn) {
  TFixture f;
  TParentJobAction parent;
  auto child = std::make_unique<TChildJobAction>();
  child->SetChildExecId("x");
  child->SetMessageCode(-1);
  parent.GetChildren().Add(std::move(child));
  EXPECT_THROW(f.Composite->Execute(parent, f.Always), std::runtime_error);
  ASSERT_EQ(2u, f.Reporter->Calls.size());
  // The end is reported with result 0 and error code 0 before the exception reaches the caller, so
  // a started step does not stay open in the log.
  EXPECT_EQ("end x 0 0", f.Reporter->Calls[1]);
}

} // namespace
