/*
 * Turns numbers, booleans and date-times into text and back, and trims and quotes strings. For
 * reading, the Try functions do the work and write their output only on success; the plain forms
 * call them and throw EConvertError on failure, and the Def forms answer the given default
 * instead. Both integer widths go through ParseInteger, and booleans are tried as floating-point
 * numbers first. Date-times are written by AppendFormat, which calls itself for formats named
 * inside a format, and are read by ScanDate and ScanTime, which move one TScanner along the text.
 * Separators, names and patterns come from a TFormatSettings, by default the single shared one.
 */
#include "platform/rtl/SysUtils.h"

#include "platform/rtl/Clock.h"
#include "platform/rtl/TextCompare.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quil {

// ---- Text -------------------------------------------------------------------------------

namespace {

// The cast matters where char is signed: bytes from 0x80 up, such as those of UTF-8 letters, would
// be negative there, compare below the blank and be trimmed away.
constexpr bool IsTrimChar(char c) noexcept {
  return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

// Moves both ends inwards and copies once at the end. In a text of blanks alone b reaches e, the
// second loop stops at once and the result is empty.
std::string Trim(std::string_view S) {
  std::size_t b = 0;
  std::size_t e = S.size();
  while (b < e && IsTrimChar(S[b]))
    ++b;
  while (e > b && IsTrimChar(S[e - 1]))
    --e;
  return std::string(S.substr(b, e - b));
}

std::string TrimLeft(std::string_view S) {
  std::size_t b = 0;
  while (b < S.size() && IsTrimChar(S[b]))
    ++b;
  return std::string(S.substr(b));
}

std::string TrimRight(std::string_view S) {
  std::size_t e = S.size();
  while (e > 0 && IsTrimChar(S[e - 1]))
    --e;
  return std::string(S.substr(0, e));
}

std::string QuotedStr(std::string_view S) {
  return AnsiQuotedStr(S, '\'');
}

// Each inner quote is written twice so that AnsiExtractQuotedStr can tell it from the closing one:
// it's with a single quote becomes 'it''s'. The reservation covers the text and its two outer
// quotes; doubled quotes may still make the string grow.
std::string AnsiQuotedStr(std::string_view S, char AQuote) {
  std::string result;
  result.reserve(S.size() + 2);
  result += AQuote;
  for (char c : S) {
    result += c;
    if (c == AQuote)
      result += AQuote;
  }
  result += AQuote;
  return result;
}

// The empty result is ambiguous: it stands for a missing opening quote as well as for an empty
// quoted text. A caller can tell them apart by ASrc, which moves only in the second case.
std::string AnsiExtractQuotedStr(std::string_view& ASrc, char AQuote) {
  if (ASrc.empty() || ASrc.front() != AQuote)
    return {};
  std::string result;
  std::size_t i = 1;
  while (i < ASrc.size()) {
    if (ASrc[i] == AQuote) {
      // A quote followed by another is content, so this test has to come before the quote is taken
      // as the closing one. With 'a''b'c the result is a'b and ASrc is left at c.
      if (i + 1 < ASrc.size() && ASrc[i + 1] == AQuote) {
        result += AQuote;
        i += 2;
        continue;
      }
      ++i; // the closing quote
      ASrc.remove_prefix(i);
      return result;
    }
    result += ASrc[i++];
  }
  ASrc.remove_prefix(ASrc.size());
  return result;
}

std::string AnsiDequotedStr(std::string_view S, char AQuote) {
  // Extraction moves the view it is given, so it works on a copy; S stays whole for the test below
  // and can still be returned unchanged.
  std::string_view rest = S;
  std::string result = AnsiExtractQuotedStr(rest, AQuote);
  // Only a text that is quoted from its first to its last character loses its quotes.
  if ((result.empty() || rest.empty()) && !S.empty() && (S.front() != AQuote || S.back() != AQuote))
    return std::string(S);
  return result;
}

// ---- Format settings ----------------------------------------------------------------------

TFormatSettings TFormatSettings::Create() {
  return TFormatSettings{};
}

TFormatSettings TFormatSettings::Create(std::string_view ALocaleName) {
  // Starts from the defaults, so each culture sets only what differs and an unknown name returns
  // them untouched.
  TFormatSettings fs;
  if (SameText(ALocaleName, "en-US")) {
    fs.DateSeparator = '/';
    // The slash is a token that writes DateSeparator, so the separator set above decides what
    // appears in the text.
    fs.ShortDateFormat = "M/d/yyyy";
    fs.LongDateFormat = "dddd, MMMM d, yyyy";
    // The mm counts as minutes because it follows an hour token, and AMPM writes TimeAMString or
    // TimePMString.
    fs.ShortTimeFormat = "h:mm AMPM";
    fs.LongTimeFormat = "h:mm:ss AMPM";
  } else if (SameText(ALocaleName, "de-DE")) {
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    fs.DateSeparator = '.';
    // The dots here are copied literally, while ScanDate expects DateSeparator. The two must agree
    // for a written date to be read back.
    fs.ShortDateFormat = "dd.MM.yyyy";
    fs.LongDateFormat = "dddd, d. MMMM yyyy";
    fs.ShortTimeFormat = "hh:mm";
    fs.LongTimeFormat = "hh:mm:ss";
    // With empty markers StartsWithText never matches them, so ScanTime then knows only the
    // literal AM and PM.
    fs.TimeAMString.clear();
    fs.TimePMString.clear();
    fs.ShortMonthNames = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    // The escape in the third name spells a UTF-8 letter. It ends before the r, which is no
    // hexadecimal digit; a following letter from a to f would be drawn into it.
    fs.LongMonthNames = {"Januar", "Februar", "M\xC3\xA4rz", "April",   "Mai",      "Juni",
                         "Juli",   "August",  "September",   "Oktober", "November", "Dezember"};
    fs.ShortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    fs.LongDayNames = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
  }
  return fs;
}

const TFormatSettings& FormatSettings() {
  // A local static is built on the first call, once even with several threads, so the default
  // arguments that call this function also work while other globals are being initialized.
  static const TFormatSettings settings = TFormatSettings::Create();
  return settings;
}

// ---- Integers -----------------------------------------------------------------------------

namespace {

// AMax is the largest magnitude of a decimal text; hexadecimal texts may fill AHexMask.
bool ParseInteger(std::string_view S, std::uint64_t AMax, std::uint64_t AHexMask, std::int64_t& AValue) noexcept {
  // Only blanks are skipped, and only in front; a trailing blank reaches the digit loop and makes
  // the text invalid.
  std::size_t i = 0;
  while (i < S.size() && S[i] == ' ')
    ++i;
  bool negative = false;
  if (i < S.size() && (S[i] == '-' || S[i] == '+'))
    negative = S[i++] == '-';
  bool hex = false;
  if (i < S.size() && S[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Rejects texts with no digits at all: an empty one, a lone sign, "$" or "0x".
  if (i >= S.size())
    return false;
  std::uint64_t magnitude = 0;
  for (; i < S.size(); ++i) {
    const char c = S[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    if (hex) {
      // Another digit fits only while the top four bits of the mask are still free. For 32 bits
      // the bound is 0x0FFFFFFF, so eight significant digits pass and a ninth fails; leading zeros
      // cost nothing.
      if (magnitude > (AHexMask >> 4))
        return false;
      magnitude = (magnitude << 4) | digit;
    } else {
      // The negative range reaches one further than the positive one. Testing before multiplying
      // avoids overflow: with a limit of 2147483647 and 214748364 read so far, a 7 passes
      // (2147483640 / 10 = 214748364) and an 8 fails (2147483639 / 10 = 214748363).
      const std::uint64_t limit = negative ? AMax + 1 : AMax;
      if (magnitude > (limit - digit) / 10)
        return false;
      magnitude = magnitude * 10 + digit;
    }
  }
  if (hex) {
    // The digits are the bits of the value; a full-width text is negative.
    const std::uint64_t bits = negative ? 0 - magnitude : magnitude;
    // A 32-bit text is cut to 32 bits and then sign-extended, so "$80000000" gives -2147483648 and
    // "-$1" gives -1.
    AValue = AHexMask == 0xFFFFFFFFu ? static_cast<std::int32_t>(static_cast<std::uint32_t>(bits))
                                     : static_cast<std::int64_t>(bits);
    return true;
  }
  // Negating while still unsigned also handles the lowest 64-bit value, whose magnitude has no
  // positive signed counterpart.
  AValue = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

// Shared by the 32-bit and 64-bit readers, so both report a bad text in the same words.
[[noreturn]] void InvalidInteger(std::string_view S) {
  throw EConvertError::CreateFmt("'{}' is not a valid integer value", S);
}

} // namespace

std::string IntToStr(std::int64_t AValue) {
  return std::to_string(AValue);
}

bool TryStrToInt(std::string_view S, int& AValue) noexcept {
  std::int64_t v = 0;
  if (!ParseInteger(S, 0x7FFFFFFFu, 0xFFFFFFFFu, v))
    return false;
  // The cast loses nothing, since the limits passed to ParseInteger keep v within 32 bits.
  AValue = static_cast<int>(v);
  return true;
}

int StrToInt(std::string_view S) {
  int v = 0;
  if (!TryStrToInt(S, v))
    InvalidInteger(S);
  return v;
}

int StrToIntDef(std::string_view S, int ADefault) noexcept {
  int v = 0;
  return TryStrToInt(S, v) ? v : ADefault;
}

bool TryStrToInt64(std::string_view S, std::int64_t& AValue) noexcept {
  // AValue can be handed straight through because ParseInteger assigns it only just before it
  // succeeds.
  return ParseInteger(S, 0x7FFFFFFFFFFFFFFFull, ~0ull, AValue);
}

std::int64_t StrToInt64(std::string_view S) {
  std::int64_t v = 0;
  if (!TryStrToInt64(S, v))
    InvalidInteger(S);
  return v;
}

std::int64_t StrToInt64Def(std::string_view S, std::int64_t ADefault) noexcept {
  std::int64_t v = 0;
  return TryStrToInt64(S, v) ? v : ADefault;
}

// ---- Booleans -----------------------------------------------------------------------------

std::string BoolToStr(bool AValue, bool AUseBoolStrs) {
  if (AUseBoolStrs)
    return AValue ? "True" : "False";
  return AValue ? "-1" : "0";
}

bool TryStrToBool(std::string_view S, bool& AValue) noexcept {
  double number = 0;
  // Any number the float reader accepts will do, so "0.5" and "-1" are true and "0.0" is false.
  // Both texts of BoolToStr's numeric form are read back here.
  if (TryStrToFloat(S, number)) {
    AValue = number != 0;
    return true;
  }
  if (SameText(S, "True")) {
    AValue = true;
    return true;
  }
  if (SameText(S, "False")) {
    AValue = false;
    return true;
  }
  return false;
}

bool StrToBool(std::string_view S) {
  bool v = false;
  if (!TryStrToBool(S, v))
    throw EConvertError::CreateFmt("'{}' is not a valid boolean value", S);
  return v;
}

bool StrToBoolDef(std::string_view S, bool ADefault) noexcept {
  bool v = false;
  return TryStrToBool(S, v) ? v : ADefault;
}

// ---- Floating point -----------------------------------------------------------------------

std::string FloatToStr(double AValue, const TFormatSettings& ASettings) {
  if (std::isnan(AValue))
    return "NAN";
  if (std::isinf(AValue))
    return AValue < 0 ? "-INF" : "INF";
  // Negative zero compares equal to zero as well, so it is written without a sign.
  if (AValue == 0)
    return "0";
  // 15 significant digits, rounded, and the decimal exponent of the first.
  char buf[40];
  // One digit before the point and 14 after it make the 15. Rounding happens here, before the
  // exponent is read, so a value that rounds up to the next power of ten already carries the
  // higher exponent. The sign is left to the result string.
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(AValue));
  std::string digits;
  const char* p = buf;
  // Keeping only digits drops the decimal point, whatever character the C locale prints for it.
  for (; *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9')
      digits += *p;
  const int exponent = std::atoi(p + 1);
  // Trailing zeros go, but one digit always stays: 1500 leaves "15" with exponent 3, and 1000
  // leaves "1".
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();

  std::string result = AValue < 0 ? "-" : "";
  if (exponent >= -5 && exponent < 15) {
    if (exponent >= 0) {
      const auto intDigits = static_cast<std::size_t>(exponent) + 1;
      // All digits stand before the point, so zeros fill up the places: "15" with exponent 3 needs
      // four and becomes 1500. In the other branch "12345" with exponent 3 is split after four
      // digits into 1234.5.
      if (digits.size() <= intDigits) {
        result += digits;
        result.append(intDigits - digits.size(), '0');
      } else {
        result += digits.substr(0, intDigits);
        result += ASettings.DecimalSeparator;
        result += digits.substr(intDigits);
      }
    } else {
      result += '0';
      result += ASettings.DecimalSeparator;
      // The first significant digit stands at place -exponent after the point, so one zero fewer
      // goes before it: 0.00012 has exponent -4 and gets three zeros.
      result.append(static_cast<std::size_t>(-exponent - 1), '0');
      result += digits;
    }
  } else {
    result += digits[0];
    if (digits.size() > 1) {
      result += ASettings.DecimalSeparator;
      result += digits.substr(1);
    }
    result += 'E';
    result += std::to_string(exponent);
  }
  return result;
}

bool TryStrToFloat(std::string_view S, double& AValue, const TFormatSettings& ASettings) noexcept {
  std::size_t b = 0;
  std::size_t e = S.size();
  while (b < e && S[b] == ' ')
    ++b;
  while (e > b && S[e - 1] == ' ')
    --e;
  // Checked by hand, then handed on in the C form.
  char buf[400];
  std::size_t n = 0;
  auto put = [&](char c) {
    if (n < sizeof buf)
      buf[n++] = c;
  };
  std::size_t i = b;
  if (i < e && (S[i] == '+' || S[i] == '-')) {
    // A plus sign is skipped but not copied, because std::from_chars accepts only a minus in front
    // of the mantissa.
    if (S[i] == '-')
      put('-');
    ++i;
  }
  // The decimal magnitude is tracked to tell overflow from underflow.
  std::size_t mantissaDigits = 0;
  std::int64_t intDigits = 0;
  std::int64_t leadingZeros = 0;
  bool nonZero = false;
  while (i < e && S[i] >= '0' && S[i] <= '9') {
    // Leading zeros are not counted, so intDigits is 0 for "000" and 2 for "0012".
    nonZero = nonZero || S[i] != '0';
    intDigits += nonZero ? 1 : 0;
    put(S[i++]);
    ++mantissaDigits;
  }
  if (i < e && S[i] == ASettings.DecimalSeparator) {
    put('.');
    ++i;
    while (i < e && S[i] >= '0' && S[i] <= '9') {
      // Counts the zeros between the point and the first nonzero digit, which lower the magnitude
      // of a number below one.
      if (!nonZero && S[i] == '0')
        ++leadingZeros;
      nonZero = nonZero || S[i] != '0';
      put(S[i++]);
      ++mantissaDigits;
    }
  }
  // Either side of the point may be empty, as in "5." or ".5", but not both.
  if (mantissaDigits == 0)
    return false;
  std::int64_t exponent = 0;
  if (i < e && (S[i] == 'e' || S[i] == 'E')) {
    put('e');
    ++i;
    bool negativeExp = false;
    if (i < e && (S[i] == '+' || S[i] == '-')) {
      negativeExp = S[i] == '-';
      put(S[i++]);
    }
    std::size_t expDigits = 0;
    while (i < e && S[i] >= '0' && S[i] <= '9') {
      // Growth stops once the value has six digits, so a long exponent cannot overflow; that is
      // already far outside the range of a double.
      if (exponent < 100000)
        exponent = exponent * 10 + (S[i] - '0');
      put(S[i++]);
      ++expDigits;
    }
    if (expDigits == 0)
      return false;
    if (negativeExp)
      exponent = -exponent;
  }
  // Anything left over, such as a thousands separator or a second sign, makes the text invalid.
  if (i != e || n >= sizeof buf)
    return false;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(buf, buf + n, value);
  if (ptr != buf + n)
    return false;
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is no number.
    const std::int64_t magnitude = intDigits > 0 ? intDigits + exponent : exponent - leadingZeros;
    if (magnitude > 0)
      return false;
    value = 0;
  } else if (ec != std::errc()) {
    return false;
  }
  AValue = value;
  return true;
}

double StrToFloat(std::string_view S, const TFormatSettings& ASettings) {
  double v = 0;
  if (!TryStrToFloat(S, v, ASettings))
    throw EConvertError::CreateFmt("'{}' is not a valid floating point value", S);
  return v;
}

double StrToFloatDef(std::string_view S, double ADefault, const TFormatSettings& ASettings) noexcept {
  double v = 0;
  return TryStrToFloat(S, v, ASettings) ? v : ADefault;
}

// ---- Date-time texts ----------------------------------------------------------------------

namespace {

// APos must not lie beyond the end of S, or the subtraction wraps around. An empty AWhat never
// matches.
bool StartsWithText(std::string_view S, std::size_t APos, std::string_view AWhat) {
  return !AWhat.empty() && S.size() - APos >= AWhat.size() && SameText(S.substr(APos, AWhat.size()), AWhat);
}

// Looks through the whole format in advance, because the hour is usually written before the marker
// that makes it a 12-hour one. Quoted text is skipped, so h 'am/pm' keeps the 24-hour clock.
bool HasAmPm(std::string_view F) {
  char quote = 0;
  for (std::size_t i = 0; i < F.size(); ++i) {
    const char c = F[i];
    if (quote != 0) {
      if (c == quote)
        quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (StartsWithText(F, i, "am/pm") || StartsWithText(F, i, "a/p") || StartsWithText(F, i, "ampm")) {
      return true;
    }
  }
  return false;
}

// AWidth is a minimum; a longer value is written in full.
void Pad(std::string& AOut, int AValue, int AWidth) {
  AOut += fmt::format("{:0{}}", AValue, AWidth);
}

void AppendFormat(std::string& AOut, std::string_view F, TDateTime AValue, const TFormatSettings& FS, int ADepth) {
  // The formats in the settings may refer to each other or to themselves, for example a
  // ShortDateFormat containing "c". The format given by the caller and two nested levels are
  // written; deeper ones add nothing, which ends such a loop.
  if (ADepth > 2)
    return;
  int y, mo, d, h, n, s, z;
  DecodeDateTime(AValue, y, mo, d, h, n, s, z);
  const int dow = DayOfWeek(AValue); // Sunday 1
  // Decided for this format alone; a nested one makes its own choice when it is expanded.
  const bool twelve = HasAmPm(F);
  char last = 0;
  std::size_t i = 0;
  // Takes the whole run of one letter and moves i past it. The letter has to match the one at i,
  // otherwise nothing is consumed and the main loop would not advance.
  auto count = [&](char AUpper) {
    std::size_t c = 0;
    while (i < F.size() && AsciiUpper(F[i]) == AUpper) {
      ++i;
      ++c;
    }
    return c;
  };
  while (i < F.size()) {
    char token = AsciiUpper(F[i]);
    if (token >= 'A' && token <= 'Z') {
      // Only letters update last, so separators and quoted text may stand between hour and
      // minutes. In "hh:mm mm" the first mm is minutes and sets last to N, which makes the second
      // one the month.
      if (token == 'M' && last == 'H')
        token = 'N';
      last = token;
    }
    switch (token) {
    case 'Y': {
      const std::size_t c = count('Y');
      // One or two letters give the year within its century, 2005 as "05"; three or more give four
      // digits.
      if (c <= 2)
        Pad(AOut, y % 100, 2);
      else
        Pad(AOut, y, 4);
      break;
    }
    case 'M': {
      const std::size_t c = count('M');
      if (c == 1)
        AOut += std::to_string(mo);
      else if (c == 2)
        Pad(AOut, mo, 2);
      else if (mo >= 1 && mo <= 12)
        AOut += c == 3 ? FS.ShortMonthNames[static_cast<std::size_t>(mo - 1)]
                       : FS.LongMonthNames[static_cast<std::size_t>(mo - 1)];
      break;
    }
    case 'N': {
      // Minutes, also when written as m after an hour.
      const char letter = AsciiUpper(F[i]);
      const std::size_t c = count(letter);
      if (c == 1)
        AOut += std::to_string(n);
      else
        Pad(AOut, n, 2);
      break;
    }
    case 'D': {
      // Names are looked up with dow - 1, since the day arrays start with Sunday at index 0. Five
      // letters expand the short date format, six or more the long one.
      const std::size_t c = count('D');
      if (c == 1)
        AOut += std::to_string(d);
      else if (c == 2)
        Pad(AOut, d, 2);
      else if (c == 3)
        AOut += FS.ShortDayNames[static_cast<std::size_t>(dow - 1)];
      else if (c == 4)
        AOut += FS.LongDayNames[static_cast<std::size_t>(dow - 1)];
      else if (c == 5)
        AppendFormat(AOut, FS.ShortDateFormat, AValue, FS, ADepth + 1);
      else
        AppendFormat(AOut, FS.LongDateFormat, AValue, FS, ADepth + 1);
      break;
    }
    case 'H': {
      const std::size_t c = count('H');
      int hour = h;
      if (twelve) {
        // On the 12-hour clock 0 and 12 both show as 12, and 13 shows as 1.
        hour %= 12;
        if (hour == 0)
          hour = 12;
      }
      if (c == 1)
        AOut += std::to_string(hour);
      else
        Pad(AOut, hour, 2);
      break;
    }
    case 'S': {
      const std::size_t c = count('S');
      if (c == 1)
        AOut += std::to_string(s);
      else
        Pad(AOut, s, 2);
      break;
    }
    case 'Z': {
      const std::size_t c = count('Z');
      // Fewer than three letters write the plain count, 7 as "7"; three or more pad it to "007".
      if (c < 3)
        AOut += std::to_string(z);
      else
        Pad(AOut, z, 3);
      break;
    }
    case 'T': {
      const std::size_t c = count('T');
      AppendFormat(AOut, c == 1 ? FS.ShortTimeFormat : FS.LongTimeFormat, AValue, FS, ADepth + 1);
      break;
    }
    case 'C': {
      count('C');
      AppendFormat(AOut, FS.ShortDateFormat, AValue, FS, ADepth + 1);
      // Milliseconds count too, so a quarter second after midnight still gets its time, shown as
      // 00:00:00 in the default format.
      if (h != 0 || n != 0 || s != 0 || z != 0) {
        AOut += ' ';
        AppendFormat(AOut, FS.LongTimeFormat, AValue, FS, ADepth + 1);
      }
      break;
    }
    case 'A': {
      const bool pm = h >= 12;
      if (StartsWithText(F, i, "am/pm")) {
        // The case of the first letter alone decides the case of the marker; ampm takes its text
        // from the settings instead.
        const bool lower = F[i] == 'a';
        AOut += pm ? (lower ? "pm" : "PM") : (lower ? "am" : "AM");
        i += 5;
      } else if (StartsWithText(F, i, "a/p")) {
        const bool lower = F[i] == 'a';
        AOut += pm ? (lower ? 'p' : 'P') : (lower ? 'a' : 'A');
        i += 3;
      } else if (StartsWithText(F, i, "ampm")) {
        AOut += pm ? FS.TimePMString : FS.TimeAMString;
        i += 4;
      } else {
        // An a that starts no marker is ordinary text.
        AOut += F[i++];
      }
      break;
    }
    case '\'':
    case '"': {
      const char quote = F[i++];
      // The other kind of quote is plain text in here, and a missing closing quote takes the rest
      // of the format.
      while (i < F.size() && F[i] != quote)
        AOut += F[i++];
      if (i < F.size())
        ++i;
      break;
    }
    case '/':
      AOut += FS.DateSeparator;
      ++i;
      break;
    case ':':
      AOut += FS.TimeSeparator;
      ++i;
      break;
    default:
      AOut += F[i++];
      break;
    }
  }
}

// A cursor over a date or time text, with the scanning rules of the run time.
struct TScanner {
  std::string_view S;
  std::size_t Pos = 0;

  void Blanks() {
    while (Pos < S.size() && S[Pos] == ' ')
      ++Pos;
  }
  bool AtEnd() const { return Pos >= S.size(); }
  // Up to four digits.
  bool Number(int& AValue, int& ADigits) {
    Blanks();
    const std::size_t start = Pos;
    int v = 0;
    // The limit rests on the value, which therefore ends at 9999 at most: "20240131" is read as
    // 2024 and the scan stops before 0131. ADigits counts the characters taken, leading zeros
    // included, which lets ScanDate tell "05" from "2005".
    while (Pos < S.size() && S[Pos] >= '0' && S[Pos] <= '9' && v < 1000)
      v = v * 10 + (S[Pos++] - '0');
    ADigits = static_cast<int>(Pos - start);
    if (ADigits == 0)
      return false;
    AValue = v;
    return true;
  }
  bool Char(char AChar) {
    Blanks();
    if (Pos < S.size() && S[Pos] == AChar) {
      ++Pos;
      return true;
    }
    return false;
  }
  bool Text(std::string_view AText) {
    Blanks();
    if (StartsWithText(S, Pos, AText)) {
      Pos += AText.size();
      return true;
    }
    return false;
  }
};

enum class TDateOrder { doMDY, doDMY, doYMD };

// The first y, m or d in the format settles the order: "M/d/yyyy" gives month first, "dd.MM.yyyy"
// day first, "yyyy-mm-dd" year first.
TDateOrder GetDateOrder(std::string_view AFormat) {
  for (char c : AFormat) {
    switch (AsciiUpper(c)) {
    case 'Y':
      return TDateOrder::doYMD;
    case 'M':
      return TDateOrder::doMDY;
    case 'D':
      return TDateOrder::doDMY;
    default:
      break;
    }
  }
  return TDateOrder::doMDY;
}

// Reads two or three numbers and leaves the scanner at the end or at the start of a time; the
// caller decides whether more text may follow. Whether the day exists is answered by
// TryEncodeDate.
bool ScanDate(TScanner& AScan, TDateTime& AValue, const TFormatSettings& FS) {
  const TDateOrder order = GetDateOrder(FS.ShortDateFormat);
  int n1, n2, n3, l1, l2, l3;
  if (!(AScan.Number(n1, l1) && AScan.Char(FS.DateSeparator) && AScan.Number(n2, l2)))
    return false;
  int y, m, d;
  if (AScan.Char(FS.DateSeparator)) {
    if (!AScan.Number(n3, l3))
      return false;
    int yearDigits;
    switch (order) {
    case TDateOrder::doMDY:
      y = n3, yearDigits = l3, m = n1, d = n2;
      break;
    case TDateOrder::doDMY:
      y = n3, yearDigits = l3, m = n2, d = n1;
      break;
    default:
      y = n1, yearDigits = l1, m = n2, d = n3;
      break;
    }
    if (yearDigits <= 2) {
      // Despite its name, century is the first year of the window. In 2024 with a window of 50 it
      // is 1974: 80 becomes 1980, while 30 becomes 1930, lies before 1974 and moves to 2030. With
      // a window of 0 the current century is used as it is.
      const int century = YearOf(Now()) - FS.TwoDigitYearCenturyWindow;
      y += century / 100 * 100;
      if (FS.TwoDigitYearCenturyWindow > 0 && y < century)
        y += 100;
    }
  } else {
    y = YearOf(Now());
    // Without a year only day and month have to be told apart, so year-first formats read month
    // and day like month-first ones.
    if (order == TDateOrder::doDMY)
      d = n1, m = n2;
    else
      m = n1, d = n2;
  }
  // A separator after the third number is accepted, as in "24.12.2024." with German settings.
  AScan.Char(FS.DateSeparator);
  AScan.Blanks();
  return TryEncodeDate(y, m, d, AValue);
}

bool ScanTime(TScanner& AScan, TDateTime& AValue, const TFormatSettings& FS) {
  // Answers the hours to add, 0 or 12, or -1 when no marker stands here. The settings' own markers
  // are tried before the English ones.
  auto scanAmPm = [&]() {
    if (AScan.Text(FS.TimeAMString) || AScan.Text("AM"))
      return 0;
    if (AScan.Text(FS.TimePMString) || AScan.Text("PM"))
      return 12;
    return -1;
  };
  int baseHour = scanAmPm();
  int hour, minute = 0, second = 0, msec = 0, digits;
  if (!AScan.Number(hour, digits))
    return false;
  if (AScan.Char(FS.TimeSeparator)) {
    if (!AScan.Number(minute, digits))
      return false;
    if (AScan.Char(FS.TimeSeparator)) {
      if (!AScan.Number(second, digits))
        return false;
      // The digits are a count of milliseconds, not a decimal fraction: ".5" means 5 ms and ".500"
      // means 500.
      if (AScan.Char(FS.DecimalSeparator) && !AScan.Number(msec, digits))
        return false;
    }
  }
  // The marker may stand before or after the time, but a second one is not consumed and makes the
  // caller's end test fail.
  if (baseHour < 0)
    baseHour = scanAmPm();
  if (baseHour >= 0) {
    // With a marker the hour must be 1 to 12. Twelve is turned into 0 before the offset is added,
    // so 12 AM is 0, 12 PM is 12 and 3 PM is 15.
    if (hour == 0 || hour > 12)
      return false;
    if (hour == 12)
      hour = 0;
    hour += baseHour;
  }
  AScan.Blanks();
  return TryEncodeTime(hour, minute, second, msec, AValue);
}

} // namespace

std::string FormatDateTime(std::string_view AFormat, TDateTime AValue, const TFormatSettings& ASettings) {
  std::string result;
  AppendFormat(result, AFormat.empty() ? std::string_view("c") : AFormat, AValue, ASettings, 0);
  return result;
}

std::string DateTimeToStr(TDateTime AValue, const TFormatSettings& ASettings) {
  return FormatDateTime("c", AValue, ASettings);
}

std::string DateToStr(TDateTime AValue, const TFormatSettings& ASettings) {
  return FormatDateTime(ASettings.ShortDateFormat, AValue, ASettings);
}

std::string TimeToStr(TDateTime AValue, const TFormatSettings& ASettings) {
  return FormatDateTime(ASettings.LongTimeFormat, AValue, ASettings);
}

bool TryStrToDate(std::string_view S, TDateTime& AValue, const TFormatSettings& ASettings) noexcept {
  TScanner scan{S};
  TDateTime v = 0;
  // The end test turns away texts with something behind the date, a time included; trailing blanks
  // were already skipped by ScanDate.
  if (!ScanDate(scan, v, ASettings) || !scan.AtEnd())
    return false;
  AValue = v;
  return true;
}

bool TryStrToTime(std::string_view S, TDateTime& AValue, const TFormatSettings& ASettings) noexcept {
  TScanner scan{S};
  TDateTime v = 0;
  if (!ScanTime(scan, v, ASettings) || !scan.AtEnd())
    return false;
  AValue = v;
  return true;
}

bool TryStrToDateTime(std::string_view S, TDateTime& AValue, const TFormatSettings& ASettings) noexcept {
  TScanner scan{S};
  TDateTime date = 0;
  TDateTime time = 0;
  // A date may stand alone or be followed by a time that reaches the end. If either fails, the
  // whole text is tried again from its start as a time alone, which is how "12:30" is read.
  if (!ScanDate(scan, date, ASettings) || !(scan.AtEnd() || (ScanTime(scan, time, ASettings) && scan.AtEnd())))
    return TryStrToTime(S, AValue, ASettings);
  // For dates below zero the time of day counts away from zero, so day -2 with a time of 0.25 is
  // -2.25, not -1.75.
  AValue = date >= 0 ? date + time : date - time;
  return true;
}

TDateTime StrToDate(std::string_view S, const TFormatSettings& ASettings) {
  TDateTime v = 0;
  if (!TryStrToDate(S, v, ASettings))
    throw EConvertError::CreateFmt("'{}' is not a valid date", S);
  return v;
}

TDateTime StrToTime(std::string_view S, const TFormatSettings& ASettings) {
  TDateTime v = 0;
  if (!TryStrToTime(S, v, ASettings))
    throw EConvertError::CreateFmt("'{}' is not a valid time", S);
  return v;
}

TDateTime StrToDateTime(std::string_view S, const TFormatSettings& ASettings) {
  TDateTime v = 0;
  if (!TryStrToDateTime(S, v, ASettings))
    throw EConvertError::CreateFmt("'{}' is not a valid date and time", S);
  return v;
}

TDateTime StrToDateTimeDef(std::string_view S, TDateTime ADefault, const TFormatSettings& ASettings) noexcept {
  TDateTime v = 0;
  return TryStrToDateTime(S, v, ASettings) ? v : ADefault;
}

} // namespace quil
