/*
 * Copies one server entry onto another through the base type; the source's type is checked first,
 * so a refused source leaves the target unchanged.
 */
#include "agentruntime/interfaces/ServerConnectionInfo.h"

#include "platform/rtl/SysUtils.h"

namespace quil {

void TSrvConnInfo::Assign(const TObject& ASource) {
  const auto* source = dynamic_cast<const TSrvConnInfo*>(&ASource);
  if (!source)
    throw EConvertError::CreateFmt("Cannot assign a {} to a {}", ASource.ClassName(), ClassName());
  AssignDeclaredFields(*source);
}

QUIL_DEFINE_CLASSES(TSrvConnInfo);

} // namespace quil
