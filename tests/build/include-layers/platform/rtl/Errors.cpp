#include "platform/Posix.inc"
#include "platform/windows/Registry.inc"
