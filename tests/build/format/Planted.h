// The pointer bound to the name and a line far over the column limit.

#include <string>

inline int Length(const std::string &AText, const char *ASuffix) { return static_cast<int>(AText.size() + std::string(ASuffix).size()); }
