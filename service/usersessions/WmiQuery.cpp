/*
 * Runs a WQL statement and steps through its rows. The first MoveNext opens the query through
 * TryOpen, which loads the whole result; each further call moves FCurrent, from which the value
 * methods read. Reset, or a different statement, drops the rows, and the next MoveNext runs the
 * query again.
 */
#include "service/usersessions/WmiQuery.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/Security.h"

namespace quil {

void TWMIQuery::SetWQLStatement(const std::string& AValue) {
  // Setting the same statement keeps the rows and the position; it takes Reset to run it again.
  if (AValue == FWQLStatement)
    return;
  FWQLStatement = AValue;
  Reset();
}

void TWMIQuery::Reset() {
  FRows.clear();
  FNext = 0;
  // Points into FRows, so it must not outlive the rows cleared above.
  FCurrent = nullptr;
  FIsOpen = false;
  FStarted = false;
}

void TWMIQuery::GetWMIObject(std::any& AValue) {
  // Only this computer answers: there is no remote management service to bind to.
  if (FHost != "." && !SameText(FHost, "localhost") && !SameText(FHost, platform::ComputerName()))
    throw platform::EWqlError("The RPC server is unavailable: " + FHost);
  AValue = TWmiService{FHost, FRoot};
}

bool TWMIQuery::TryOpen(const std::string& AExceptionLogTitle) {
  try {
    std::any service;
    // Called for its host check, which throws for another computer; the service object itself is
    // not needed.
    GetWMIObject(service);
    FRows = platform::ExecWqlQuery(FRoot, FWQLStatement);
    FNext = 0;
    FCurrent = nullptr;
    FIsOpen = true;
    return true;
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, AExceptionLogTitle + " while executing " + FWQLStatement);
    return false;
  }
}

bool TWMIQuery::MoveNext() {
  // A failed open leaves FIsOpen false, so the next call tries again.
  if (!FIsOpen && !TryOpen("TWMIQuery.MoveNext"))
    return false;
  FStarted = true;
  // Past the last row this stays null, and the value methods then return their defaults.
  FCurrent = nullptr;
  if (FNext >= FRows.size())
    return false;
  FCurrent = &FRows[FNext++];
  return true;
}

void TWMIQuery::GetPropertyValue(const std::string& APropertyName, TWmiValue& AValue) {
  const platform::TWmiPropertyValue* value = FCurrent ? FCurrent->Find(APropertyName) : nullptr;
  if (!value) {
    UlvexLogger()->LogWarning("WMI property %s not found", APropertyName);
    AValue = std::monostate{};
    return;
  }
  AValue = *value;
}

std::int32_t TWMIQuery::GetIntegerValue(const std::string& APropertyName, std::int32_t ADefault) {
  TWmiValue value;
  GetPropertyValue(APropertyName, value);
  if (auto* i = std::get_if<std::int64_t>(&value))
    return static_cast<std::int32_t>(*i);
  // True becomes -1, as in OLE Automation.
  if (auto* b = std::get_if<bool>(&value))
    return *b ? -1 : 0;
  if (auto* d = std::get_if<double>(&value))
    return static_cast<std::int32_t>(*d);
  if (auto* s = std::get_if<std::string>(&value))
    try {
      // Reads leading digits: "12abc" gives 12, while "abc" or a number too large gives the
      // default.
      return std::stoi(*s);
    } catch (const std::exception&) {
      return ADefault;
    }
  return ADefault;
}

std::string TWMIQuery::GetStringValue(const std::string& APropertyName, const std::string& ADefault) {
  TWmiValue value;
  GetPropertyValue(APropertyName, value);
  if (auto* s = std::get_if<std::string>(&value))
    return *s;
  if (auto* i = std::get_if<std::int64_t>(&value))
    return std::to_string(*i);
  if (auto* b = std::get_if<bool>(&value))
    return *b ? "True" : "False";
  // Six decimals: 1.5 becomes "1.500000".
  if (auto* d = std::get_if<double>(&value))
    return std::to_string(*d);
  return ADefault;
}

void TWMIQuery::AsOLEObject(std::any& AValue) {
  // Copies the row, so the value outlasts the next MoveNext.
  if (FCurrent)
    AValue = *FCurrent;
  else
    AValue.reset();
}

} // namespace quil
