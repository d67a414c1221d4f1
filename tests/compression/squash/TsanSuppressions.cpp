// glibc guards its time-zone state with a lock of its own that the thread sanitizer cannot
// see; libarchive reaches it from every worker.
extern "C" const char* __tsan_default_suppressions() {
  return "race:tzset_internal\n";
}
