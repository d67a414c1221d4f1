#pragma once
// The common base of the data objects of the platform's public programming interface.

#include "platform/typeinfo/Record.h"

namespace quil {

class TPublicAPIBaseData : public TObject {
  QUIL_CLASS(TPublicAPIBaseData, TObject);
};

} // namespace quil
