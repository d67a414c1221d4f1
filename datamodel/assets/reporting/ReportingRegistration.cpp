// Report classes that readers recreate from a stored class name.
#include "datamodel/assets/reporting/Report.h"
#include "datamodel/assets/reporting/ReportJob.h"

namespace quil {

QUIL_REGISTER_CLASSES(TReportJob, TReportJobLastSend, TReportData);

} // namespace quil
