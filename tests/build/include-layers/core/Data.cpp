#include <vector>
#include "model/Job.inc"
  #  include "service/Intf.inc"
#include "core/gone/Gone.inc"
