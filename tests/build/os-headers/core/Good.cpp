// Standard headers and the stand-ins are fine; so is a header named in a comment.
#include "platform/Posix.h"
#include <csignal>
#include <semaphore>
#include <time.h>
// #include <unistd.h>
