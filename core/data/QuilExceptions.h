#pragma once
// The exception classes of the core library.

#include "platform/rtl/SysUtils.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(EInvalidUserInput, Exception);
QUIL_DECLARE_EXCEPTION(EInvalidParameter, Exception);
QUIL_DECLARE_EXCEPTION(EFolderError, Exception);
QUIL_DECLARE_EXCEPTION(EItemError, Exception);
QUIL_DECLARE_EXCEPTION(EMappingError, Exception);

} // namespace quil
