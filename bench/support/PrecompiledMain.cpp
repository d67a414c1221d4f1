// Carries the benchmarks' precompiled header (see CMakeLists.txt).
int main() {
  return 0;
}
