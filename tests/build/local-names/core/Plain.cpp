// Locals in the plain form, beside names that only look old: constants, a property, a call.
int Plain(const std::string& AText) {
  int count = 0;
  for (int i = 0; i < 3; ++i) count += i;
  try {
    ::flock(0, LOCK_EX);
  } catch (const std::exception& e) {
    return Use(e, LDAPFilter);
  }
  return std::move(count);
}
