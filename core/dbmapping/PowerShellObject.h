#pragma once
// One result object of a PowerShell command: its properties as name/value texts. The objects
// come from outside the system; TPowerShellPropertyBag is the least form of one, for callers
// that have the values as texts already.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/rtl/TextCompare.h"

namespace quil {

class IPowerShellObject {
public:
  static constexpr const char* GUID = "{D981757E-94F5-43D8-9680-4A704096756A}";
  virtual ~IPowerShellObject() = default;
  // The value of a property that exists (else EArgumentException).
  virtual std::string GetItem(std::string_view AName) const = 0;
  virtual int GetNameCount() const = 0;
  // Empty when the property is absent.
  virtual std::string GetValueOrDefault(std::string_view AName) const = 0;
  virtual std::string GetValueOrDefault(std::string_view AName, std::string_view ADefaultValue) const = 0;
  virtual bool TryGetValue(std::string_view AName, std::string& AValue) const = 0;
};

// Property names compared ignoring case, as PowerShell does.
class TPowerShellPropertyBag final : public IPowerShellObject {
public:
  void SetValue(std::string AName, std::string AValue) {
    FValues.insert_or_assign(std::move(AName), std::move(AValue));
  }

  std::string GetItem(std::string_view AName) const override;
  int GetNameCount() const override { return static_cast<int>(FValues.size()); }
  std::string GetValueOrDefault(std::string_view AName) const override { return GetValueOrDefault(AName, {}); }
  std::string GetValueOrDefault(std::string_view AName, std::string_view ADefaultValue) const override;
  bool TryGetValue(std::string_view AName, std::string& AValue) const override;

private:
  std::unordered_map<std::string, std::string, TextHasher, TextEqual> FValues;
};

} // namespace quil
