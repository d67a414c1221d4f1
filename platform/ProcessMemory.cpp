#include "platform/ProcessMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>

namespace quil::platform {

void ConfigureWaitingHeap() noexcept {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables == nullptr || std::strstr(tunables, "arena_max") == nullptr)
    ::mallopt(M_ARENA_MAX, 2);
}

void ReturnFreeHeap() noexcept {
  ::malloc_trim(0);
}

void ReleaseStartupMemory() noexcept {
  ReturnFreeHeap();
  std::FILE* maps = std::fopen("/proc/self/maps", "re");
  if (maps == nullptr)
    return;
  char line[4096];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long start = 0, end = 0;
    char mode[5] = {};
    int pathAt = 0;
    if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &start, &end, mode, &pathAt) < 3 || pathAt <= 0)
      continue;
    // Files only, and only what is never written: a page-out keeps a page's content either way
    // (unlike dropping it), yet writable data is in use and not worth the fault.
    if (line[pathAt] != '/' || mode[1] == 'w')
      continue;
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT);
  }
  std::fclose(maps);
}

} // namespace quil::platform
