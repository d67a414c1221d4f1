/*
 * Carries one exchange of LoadJobsFromServer: the request names the client, the item kinds and the
 * manual jobs held, and the response brings the assigned jobs.
 */
#pragma once
// The server call that answers the jobs assigned to a client.

#include "core/data/QuilItemKind.h"
#include "model/jobs/Job.h"
#include "model/servercalls/DataTransfer.h"
#include "platform/collections/ObjectList.h"

namespace quil {

class TCalcJobsForClientRequest : public TRequest {
  QUIL_CLASS(TCalcJobsForClientRequest, TRequest, ObjectMapping{});
  QUIL_PROPERTY(std::string, ClientId, {}, Mapping{});
  QUIL_OBJECT(TStringList, ManualJobIds, (), Mapping{});
  QUIL_PROPERTY(TQUILItemKinds, QuilItemKinds, {}, Mapping{});
};

class TCalcJobsForClientResponse : public TResponse {
  QUIL_CLASS(TCalcJobsForClientResponse, TResponse, ObjectMapping{});
  QUIL_OBJECT(TObjectList<TJob>, JobList, (true), Mapping{});
  // RemoveAbortedManualJobs drops held manual jobs missing from this list, so an empty list drops
  // every one that may be aborted.
  QUIL_OBJECT(TStringList, ExistingManualJobIds, (), Mapping{});
};

} // namespace quil
