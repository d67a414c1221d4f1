#pragma once
// The error of a cast between record classes that do not fit.

#include "platform/rtl/SysUtils.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(EInvalidCast, Exception);

} // namespace quil
