// Calls the system directly: the check must name both includes.
#include "platform/Posix.h"
#include <unistd.h>
  #  include <sys/socket.h>

int Pid() { return ::getpid(); }
