#pragma once
// The job vocabulary shared by the job model, the start conditions, the job pipeline and the
// agent service: condition kinds, origins, execution states, job states and results.

#include <cstdint>

#include "platform/typeinfo/EnumSet.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

QUIL_ENUM(TCondition, std::uint8_t, coStartUp, coTimeFrame, coLogIn, coConnect, coStartInterval, coSpecificTime,
          coSpecificDate, coDayOfWeek, coDayOfMonth, coShutDown, coNow, coStartDate, coDelay);
// Held in 16 bits, bit n for the kind of ordinal n.
using TConditions = EnumSet<TCondition>;
static_assert(TConditions::StorageSize == 2);

QUIL_ENUM(TJobOrigin, std::uint8_t, joPushed, joContainer, joRunCC, joCCLauncher, joOsInstaller, joUndefined);
QUIL_ENUM(TJobExecState, std::uint8_t, esSending, esReceived, esStarted, esFinished, esAborted);
QUIL_ENUM(TJobState, std::uint8_t, jsWaiting, jsRunning, jsFinished, jsAborted, jsEnqueued);
QUIL_ENUM(TJobResult, std::uint8_t, jrNone, jrSuccessful, jrFailed, jrSkipped);
QUIL_ENUM(TJobLogViewRelation, std::uint8_t, vrJobRelated, vrClientRelated);
QUIL_ENUM(TJobStartResult, std::uint8_t, srAllowed, srAborted);
QUIL_ENUM(TConditionExecutionMode, std::uint8_t, emAll, emRecurring, emSingleRun);
QUIL_ENUM(TTemplateLinkAction, std::uint8_t, laDoNotModifyLinks, laRemoveNonPersistentLinks);
QUIL_ENUM(TDelayUnit, std::uint8_t, duMinute, duHour, duDay);
QUIL_ENUM(TStartIntervalStep, std::uint8_t, ivMinute, ivHour, ivDay);

// The code of a job-log message, reported with the results of sub-jobs.
using TJobLogMessageCode = std::int32_t;

} // namespace quil
