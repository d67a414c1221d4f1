/*
 * Implements construction, copying and comparison for report jobs and their last-send records.
 * Both Assign methods let the base copy first and then take the declared fields from a source of
 * the same type.
 */
#include "datamodel/assets/reporting/ReportJob.h"

#include "model/jobactions/ReportJobAction.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

TReportJob::TReportJob() {
  FJobKind = TQuilItemKind::aiReport;
  // The action is handed over by unique_ptr, so the job owns it from here on.
  SetJobAction(std::make_unique<TReportJobAction>());
}

void TReportJob::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TReportJob*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TReportJob::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TReportJob*>(&AObj);
  // The null test comes first, as the later terms dereference other.
  return other && inherited::IsStateEqualTo(AObj) && GetParentId() == other->GetParentId() &&
         DeclaredFieldsEqual(*other);
}

void TReportJobLastSend::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TReportJobLastSend*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TReportJobLastSend::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TReportJobLastSend*>(&AObj);
  // The base comparison is left out: two records are equal when the job ids match, ignoring case,
  // and the declared fields agree.
  return other && SameText(GetID(), other->GetID()) && DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(TReportJob, TReportJobLastSend);

} // namespace quil
