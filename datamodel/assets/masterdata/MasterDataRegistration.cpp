// Master-data records that readers recreate from a stored class name.
#include "datamodel/assets/masterdata/MasterDataTree.h"

namespace quil {

QUIL_REGISTER_CLASSES(TContactLink, TDepartmentContactLink, TCostCenterContactLink, TCompanyContactLink,
                      TLocationContactLink, TDepartmentMemberLink, TCostCenterMemberLink, TCompanyMemberLink,
                      TLocationMemberLink, TCompany, TMasterDataLinkItem, TDepartment, TCostCenter, TLocation);

} // namespace quil
