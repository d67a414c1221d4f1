// Locals in the system's old form.
int Old(const std::string& AText) {
  auto LFileName = AText;
  const std::string& LName = AText;
  // A declaration with the value in parentheses after the name, where the two locals above use an
  // equals sign.
  std::unique_ptr<TObject> LHeld(Make());
  for (int I = 0; I < 3; ++I) Use(I);
  for (const auto& LItem : Items()) Use(LItem);
  try {
    Use(LFileName, LName);
  } catch (const std::exception& E) {
    return 1;
  }
  return 0;
}
