// Laid out as the tree's .clang-format says.

#include <string>

namespace {

int Length(const std::string& AText, const char* ASuffix) {
  if (ASuffix == nullptr)
    return static_cast<int>(AText.size());
  return static_cast<int>(AText.size() + std::string(ASuffix).size());
}

} // namespace
