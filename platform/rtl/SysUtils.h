#pragma once
// The run time's exception hierarchy, its text helpers and its locale-free conversions.

#include "platform/rtl/DateUtils.h"

#include <array>
#include <cstdint>
#include <fmt/core.h>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quil {

// Base of every error the system raises; carries the system's English message.
class Exception : public std::exception {
public:
  explicit Exception(std::string AMessage) : FMessage(std::move(AMessage)) {}

  // Exception::CreateFmt("Index {} out of range", i)
  template <typename... TArgs>
  static Exception CreateFmt(fmt::format_string<TArgs...> AFormat, TArgs&&... AArgs) {
    return Exception(fmt::format(AFormat, std::forward<TArgs>(AArgs)...));
  }

  const std::string& Message() const noexcept { return FMessage; }
  void SetMessage(std::string AMessage) { FMessage = std::move(AMessage); }
  const char* what() const noexcept override { return FMessage.c_str(); }
  // The class name as the system reports it ("EConvertError").
  virtual const char* ClassName() const noexcept { return "Exception"; }

private:
  std::string FMessage;
};

// Declares an exception class with the constructor and class name of its parent.
#define QUIL_DECLARE_EXCEPTION(NAME, PARENT)                                                                           \
  class NAME : public PARENT {                                                                                         \
  public:                                                                                                              \
    using PARENT::PARENT;                                                                                              \
    template <typename... TArgs>                                                                                       \
    static NAME CreateFmt(fmt::format_string<TArgs...> AFormat, TArgs&&... AArgs) {                                    \
      return NAME(fmt::format(AFormat, std::forward<TArgs>(AArgs)...));                                                \
    }                                                                                                                  \
    const char* ClassName() const noexcept override { return #NAME; }                                                  \
  }

QUIL_DECLARE_EXCEPTION(EArgumentException, Exception);
QUIL_DECLARE_EXCEPTION(EArgumentNilException, EArgumentException);
QUIL_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException);
QUIL_DECLARE_EXCEPTION(EConvertError, Exception);
QUIL_DECLARE_EXCEPTION(EInvalidOperation, Exception);
QUIL_DECLARE_EXCEPTION(EInvalidPointer, Exception);
QUIL_DECLARE_EXCEPTION(EListError, Exception);
QUIL_DECLARE_EXCEPTION(EStringListError, Exception);
QUIL_DECLARE_EXCEPTION(ENotSupportedException, Exception);
QUIL_DECLARE_EXCEPTION(EAbort, Exception);
QUIL_DECLARE_EXCEPTION(EStreamError, Exception);
QUIL_DECLARE_EXCEPTION(EReadError, EStreamError);
QUIL_DECLARE_EXCEPTION(EWriteError, EStreamError);
QUIL_DECLARE_EXCEPTION(EFCreateError, EStreamError);
QUIL_DECLARE_EXCEPTION(EFOpenError, EStreamError);
QUIL_DECLARE_EXCEPTION(ENotImplemented, Exception);

// An operating-system call failed; carries the Windows error code (WindowsErrors.h).
class EOSError : public Exception {
public:
  EOSError(std::string AMessage, int AErrorCode) : Exception(std::move(AMessage)), FErrorCode(AErrorCode) {}
  int ErrorCode() const noexcept { return FErrorCode; }
  const char* ClassName() const noexcept override { return "EOSError"; }

private:
  int FErrorCode;
};

// ---- Text -------------------------------------------------------------------------------

// Trimming removes characters up to and including the blank (code 32).
std::string Trim(std::string_view S);
std::string TrimLeft(std::string_view S);
std::string TrimRight(std::string_view S);

// 'it''s': the text in single quotes, quotes inside doubled.
std::string QuotedStr(std::string_view S);
std::string AnsiQuotedStr(std::string_view S, char AQuote);
// Reads a quoted text from the start of ASrc, collapsing doubled quotes, and moves ASrc
// behind the closing quote; without a closing quote the rest is taken. Answers "" and
// leaves ASrc alone when it does not start with the quote.
std::string AnsiExtractQuotedStr(std::string_view& ASrc, char AQuote);
// The text without its quotes; a text that is not quoted whole comes back unchanged.
std::string AnsiDequotedStr(std::string_view S, char AQuote);

// ---- Format settings ----------------------------------------------------------------------

// Number and date-time formats. The process's settings do not depend on the machine's
// locale: "." for decimals, "," for thousands, ISO-like dates.
struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '-';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "yyyy-mm-dd";
  std::string LongDateFormat = "yyyy-mm-dd";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
  // Sunday first.
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  // Two-digit years fall within this many years before the current year and the rest after.
  int TwoDigitYearCenturyWindow = 50;

  // The process's settings.
  static TFormatSettings Create();
  // A culture's settings: "en-US" and "de-DE" (ignoring case); any other name gives the
  // process's settings.
  static TFormatSettings Create(std::string_view ALocaleName);
};

// The process's settings, shared and read-only.
const TFormatSettings& FormatSettings();

// ---- Integers -----------------------------------------------------------------------------

// Leading blanks are skipped, then an optional sign, then decimal digits or hexadecimal
// digits after "$", "x" or "0x"; nothing may follow. Hexadecimal texts may use all bits
// ("$FFFFFFFF" is -1 as a 32-bit integer).
std::string IntToStr(std::int64_t AValue);
bool TryStrToInt(std::string_view S, int& AValue) noexcept;
int StrToInt(std::string_view S);
int StrToIntDef(std::string_view S, int ADefault) noexcept;
bool TryStrToInt64(std::string_view S, std::int64_t& AValue) noexcept;
std::int64_t StrToInt64(std::string_view S);
std::int64_t StrToInt64Def(std::string_view S, std::int64_t ADefault) noexcept;

// ---- Booleans -----------------------------------------------------------------------------

// "-1"/"0", or "True"/"False" with AUseBoolStrs.
std::string BoolToStr(bool AValue, bool AUseBoolStrs = false);
// "True" and "False" in any case, or a number (zero is false).
bool TryStrToBool(std::string_view S, bool& AValue) noexcept;
bool StrToBool(std::string_view S);
bool StrToBoolDef(std::string_view S, bool ADefault) noexcept;

// ---- Floating point -----------------------------------------------------------------------

// General format: at most 15 significant digits, no thousands separator, plain notation
// while at most 15 digits stand before the point and the magnitude is not below 0.00001,
// otherwise scientific ("1E20", "1.5E-7").
std::string FloatToStr(double AValue, const TFormatSettings& ASettings = FormatSettings());
// Blanks around the number are allowed; the decimal separator of the settings, an optional
// exponent; no thousands separators.
bool TryStrToFloat(std::string_view S, double& AValue, const TFormatSettings& ASettings = FormatSettings()) noexcept;
double StrToFloat(std::string_view S, const TFormatSettings& ASettings = FormatSettings());
double StrToFloatDef(std::string_view S, double ADefault, const TFormatSettings& ASettings = FormatSettings()) noexcept;

// ---- Date-time texts ----------------------------------------------------------------------

// Tokens (any letter case): d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes right after
// an hour token), yy yyyy, h hh, n nn, s ss, z zzz, t tt, c, am/pm a/p ampm, "/" and ":"
// for the separators, text in single or double quotes verbatim. An empty format is "c".
std::string FormatDateTime(std::string_view AFormat, TDateTime AValue,
                           const TFormatSettings& ASettings = FormatSettings());
// Short date and long time; the time is left out at midnight.
std::string DateTimeToStr(TDateTime AValue, const TFormatSettings& ASettings = FormatSettings());
std::string DateToStr(TDateTime AValue, const TFormatSettings& ASettings = FormatSettings());
std::string TimeToStr(TDateTime AValue, const TFormatSettings& ASettings = FormatSettings());

// Reading follows the order of day, month and year in ShortDateFormat and the separators of
// the settings; a date of two numbers takes the current year, a two-digit year the century
// window; the time is hours[:minutes[:seconds[.milliseconds]]] with an optional AM or PM.
bool TryStrToDate(std::string_view S, TDateTime& AValue, const TFormatSettings& ASettings = FormatSettings()) noexcept;
bool TryStrToTime(std::string_view S, TDateTime& AValue, const TFormatSettings& ASettings = FormatSettings()) noexcept;
bool TryStrToDateTime(std::string_view S, TDateTime& AValue,
                      const TFormatSettings& ASettings = FormatSettings()) noexcept;
TDateTime StrToDate(std::string_view S, const TFormatSettings& ASettings = FormatSettings());
TDateTime StrToTime(std::string_view S, const TFormatSettings& ASettings = FormatSettings());
TDateTime StrToDateTime(std::string_view S, const TFormatSettings& ASettings = FormatSettings());
TDateTime StrToDateTimeDef(std::string_view S, TDateTime ADefault,
                           const TFormatSettings& ASettings = FormatSettings()) noexcept;

// The value of one hexadecimal digit, either case; -1 for any other character.
constexpr int HexDigitValue(char AChar) noexcept {
  if (AChar >= '0' && AChar <= '9')
    return AChar - '0';
  if (AChar >= 'a' && AChar <= 'f')
    return AChar - 'a' + 10;
  if (AChar >= 'A' && AChar <= 'F')
    return AChar - 'A' + 10;
  return -1;
}

} // namespace quil
