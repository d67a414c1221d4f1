#include "datamodel/assets/reporting/ReportJob.h"

#include "model/jobactions/ReportJobAction.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

TReportJob::TReportJob() {
  FJobKind = TQuilItemKind::aiReport;
  SetJobAction(std::make_unique<TReportJobAction>());
}

void TReportJob::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TReportJob*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool TReportJob::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TReportJob*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && GetParentId() == LOther->GetParentId() &&
         DeclaredFieldsEqual(*LOther);
}

void TReportJobLastSend::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TReportJobLastSend*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool TReportJobLastSend::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TReportJobLastSend*>(&AObj);
  return LOther && SameText(GetID(), LOther->GetID()) && DeclaredFieldsEqual(*LOther);
}

QUIL_DEFINE_CLASSES(TReportJob, TReportJobLastSend);

} // namespace quil
