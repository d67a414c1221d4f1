#include "service/Intf.inc"
