// Carries the suites' precompiled header (see CMakeLists.txt).
int main() {
  return 0;
}
