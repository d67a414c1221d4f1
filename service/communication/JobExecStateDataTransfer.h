/*
 * Declares plain request and response pairs that ExecuteCommand serializes and fills by their
 * properties. The reporters set the request's properties, send it, and read the start result from
 * the response. A property's third macro argument is its default, which stands when nothing sets
 * it.
 */
#pragma once
// The data-transfer objects of the job-log commands: a new execution log, a changed
// execution state, a changed state of a parent job's child.

#include "core/data/QuilItemKind.h"
#include "model/jobs/JobManagement.h"
#include "model/servercalls/DataTransfer.h"

namespace quil {

class TCreateJobExecLogRequest : public TRequest {
  QUIL_CLASS(TCreateJobExecLogRequest, TRequest, ObjectMapping{});
  QUIL_PROPERTY(std::string, JobId, {}, Mapping{});
  QUIL_PROPERTY(std::string, JobName, {}, Mapping{});
  QUIL_PROPERTY(std::string, CreatorName, {}, Mapping{});
  QUIL_PROPERTY(std::string, ContainerId, {}, Mapping{});
  QUIL_PROPERTY(TJobOrigin, Origin, TJobOrigin::joPushed, Mapping{});
  QUIL_PROPERTY(TQuilItemKind, JobKind, TQuilItemKind::aiNone, Mapping{});
  QUIL_PROPERTY(std::string, ContentId, {}, Mapping{});
  QUIL_PROPERTY(std::string, ClientId, {}, Mapping{});
};

// Adds no property of its own: the reporter that sends the request does not look at the response.
class TCreateJobExecLogResponse : public TResponse {
  QUIL_CLASS(TCreateJobExecLogResponse, TResponse, ObjectMapping{});
};

class TChangeJobExecStateRequest : public TRequest {
  QUIL_CLASS(TChangeJobExecStateRequest, TRequest, ObjectMapping{});
  QUIL_PROPERTY(std::string, ExecId, {}, Mapping{});
  QUIL_PROPERTY(std::string, JobId, {}, Mapping{});
  QUIL_PROPERTY(TJobExecState, NewState, TJobExecState::esSending, Mapping{});
  QUIL_PROPERTY(TJobResult, JobResult, TJobResult::jrNone, Mapping{});
  QUIL_PROPERTY(std::string, ClientId, {}, Mapping{});
};

class TChangeJobExecStateResponse : public TResponse {
  QUIL_CLASS(TChangeJobExecStateResponse, TResponse, ObjectMapping{});
  // With this default a response that does not name a start result lets the job start.
  QUIL_PROPERTY(TJobStartResult, JobStartResult, TJobStartResult::srAllowed, Mapping{});
};

// Addresses the child execution through its parent; the sender makes no call when ParentExecId is
// empty.
class TChangeSubJobExecStateRequest : public TRequest {
  QUIL_CLASS(TChangeSubJobExecStateRequest, TRequest, ObjectMapping{});
  QUIL_PROPERTY(std::string, ParentExecId, {}, Mapping{});
  QUIL_PROPERTY(std::string, ChildExecId, {}, Mapping{});
  QUIL_PROPERTY(std::string, JobId, {}, Mapping{});
  QUIL_PROPERTY(TJobExecState, NewState, TJobExecState::esSending, Mapping{});
  QUIL_PROPERTY(TJobResult, JobResult, TJobResult::jrNone, Mapping{});
  QUIL_PROPERTY(std::string, NativeMessage, {}, Mapping{});
  // -1 stands for no code. The reporters fill in a code or a native text and leave the other at
  // its default.
  QUIL_PROPERTY(TJobLogMessageCode, MessageCode, -1, Mapping{});
  QUIL_PROPERTY(TJobLogMessageCode, ErrorCode, -1, Mapping{});
  QUIL_PROPERTY(std::string, NativeErrorMessage, {}, Mapping{});
  QUIL_PROPERTY(std::string, ContentId, {}, Mapping{});
  QUIL_PROPERTY(TQuilItemKind, JobKind, TQuilItemKind::aiNone, Mapping{});
};

class TChangeSubJobExecStateResponse : public TResponse {
  QUIL_CLASS(TChangeSubJobExecStateResponse, TResponse, ObjectMapping{});
  QUIL_PROPERTY(TJobStartResult, JobStartResult, TJobStartResult::srAllowed, Mapping{});
};

} // namespace quil
