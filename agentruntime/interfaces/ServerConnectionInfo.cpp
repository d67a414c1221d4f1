#include "agentruntime/interfaces/ServerConnectionInfo.h"

#include "platform/rtl/SysUtils.h"

namespace quil {

void TSrvConnInfo::Assign(const TObject& ASource) {
  const auto* LSource = dynamic_cast<const TSrvConnInfo*>(&ASource);
  if (!LSource) throw EConvertError::CreateFmt("Cannot assign a {} to a {}", ASource.ClassName(), ClassName());
  AssignDeclaredFields(*LSource);
}

QUIL_DEFINE_CLASSES(TSrvConnInfo);

} // namespace quil
