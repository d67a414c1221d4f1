/*
 * Turns a format string and a list of tagged arguments into text. UlvexFormat scans the string
 * once from left to right, and its main loop and two lambdas share the scan position and the index
 * of the next argument. Each directive is parsed, checked against the kind of its argument,
 * converted (numbers by the small helpers) and then padded to its width. A mismatch leaves by an
 * EConvertError, which UlvexFormatSafe answers with the unformatted text.
 */
#include "core/logging/UlvexFormat.h"

#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace quil {

namespace {

// Being noreturn, it can end a branch that has no value to give, such as the star case of
// readNumber.
[[noreturn]] void InvalidFormat(std::string_view AFormat) {
  throw EConvertError("Format '" + std::string(AFormat) + "' invalid or incompatible with argument");
}

[[noreturn]] void ArgumentMissing(std::string_view AFormat) {
  throw EConvertError("No argument for format '" + std::string(AFormat) + "'");
}

// Fills the buffer from its end, lowest digit first. The loop body runs at least once, so 0 gives
// "0". A 64-bit value needs at most 20 decimal or 16 hex digits, which fit.
std::string Digits(uint64_t AValue, unsigned ABase) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char buffer[32];
  char* end = buffer + sizeof buffer;
  char* p = end;
  do {
    *--p = kDigits[AValue % ABase];
    AValue /= ABase;
  } while (AValue != 0);
  return std::string(p, end);
}

// The precision counts digits alone, so the minus sign is added afterwards: -5 under "%.3d"
// becomes "005" and then "-005".
void ZeroPad(std::string& ADigits, std::optional<int> APrecision) {
  if (APrecision && static_cast<int>(ADigits.size()) < *APrecision)
    ADigits.insert(0, static_cast<size_t>(*APrecision) - ADigits.size(), '0');
}

// Sets a comma wherever a multiple of three integer digits is still to come. In "-1234567.89" six
// digits follow the 1 and three follow the 4, which gives "-1,234,567.89".
std::string GroupThousands(const std::string& AFixed) {
  size_t start = (!AFixed.empty() && AFixed[0] == '-') ? 1 : 0;
  size_t dot = AFixed.find('.');
  size_t intEnd = dot == std::string::npos ? AFixed.size() : dot;
  std::string result(AFixed, 0, start);
  for (size_t i = start; i < intEnd; ++i) {
    result.push_back(AFixed[i]);
    size_t left = intEnd - i - 1;
    if (left > 0 && left % 3 == 0)
      result.push_back(',');
  }
  result.append(AFixed, intEnd, std::string::npos);
  return result;
}

std::string FormatFixed(long double AValue, int ADecimals) {
  char buffer[512];
  int n = std::snprintf(buffer, sizeof buffer, "%.*Lf", ADecimals, AValue);
  if (n < 0 || n >= static_cast<int>(sizeof buffer))
    return std::string(buffer);
  return std::string(buffer, static_cast<size_t>(n));
}

// "1.23450000000000E+003": ASignificant digits, an exponent of at least three digits.
std::string FormatScientific(long double AValue, int ASignificant) {
  if (ASignificant < 1)
    ASignificant = 1;
  char buffer[128];
  // One digit stands before the point, so printf's precision is one less than the number of
  // significant digits.
  std::snprintf(buffer, sizeof buffer, "%.*LE", ASignificant - 1, AValue);
  std::string text(buffer);
  size_t e = text.find('E');
  if (e == std::string::npos)
    return text;
  std::string mantissa = text.substr(0, e);
  char sign = text[e + 1];
  std::string exponent = text.substr(e + 2);
  // printf writes at least two exponent digits, so 1234.5 arrives here with "03" and leaves with
  // "003".
  while (exponent.size() < 3)
    exponent.insert(0, 1, '0');
  return mantissa + "E" + sign + exponent;
}

// The shortest form with up to APrecision significant digits: "1.5", "1E20", "1E-5".
std::string FormatGeneral(long double AValue, int APrecision) {
  // A precision out of range falls back to 15, not to the nearest bound.
  if (APrecision < 1 || APrecision > 18)
    APrecision = 15;
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.*LG", APrecision, AValue);
  std::string text(buffer);
  size_t e = text.find('E');
  if (e == std::string::npos)
    return text;
  std::string mantissa = text.substr(0, e);
  char sign = text[e + 1];
  std::string exponent = text.substr(e + 2);
  // Keeps at least one digit: "1E-05" becomes "1E-5".
  while (exponent.size() > 1 && exponent[0] == '0')
    exponent.erase(0, 1);
  return mantissa + "E" + (sign == '-' ? "-" : "") + exponent;
}

} // namespace

std::string UlvexFormat(std::string_view AFormat, TVarRecs AArgs) {
  std::string result;
  result.reserve(AFormat.size() + 16 * AArgs.size());
  size_t argIndex = 0;
  size_t i = 0;
  const size_t n = AFormat.size();

  // Hands out the argument at argIndex and steps past it, so stars and values draw on the same
  // sequence: "%*.*f" takes width, precision and value in that order.
  auto nextArg = [&]() -> const TVarRec& {
    if (argIndex >= AArgs.size())
      ArgumentMissing(AFormat);
    return AArgs[argIndex++];
  };
  auto readNumber = [&](bool AAllowStar) -> std::optional<int> {
    if (i < n && AFormat[i] == '*' && AAllowStar) {
      ++i;
      const TVarRec& arg = nextArg();
      if (arg.Kind() == TVarRec::TKind::Integer)
        return static_cast<int>(arg.AsInteger());
      if (arg.Kind() == TVarRec::TKind::Unsigned)
        return static_cast<int>(arg.AsUnsigned());
      InvalidFormat(AFormat);
    }
    // Returns nullopt without moving i, so the caller can tell an absent number from a written 0.
    if (i >= n || AFormat[i] < '0' || AFormat[i] > '9')
      return std::nullopt;
    int value = 0;
    while (i < n && AFormat[i] >= '0' && AFormat[i] <= '9') {
      // Further digits are skipped once the value reaches 100000, so it stays at or below 999999
      // and cannot overflow.
      if (value < 100000)
        value = value * 10 + (AFormat[i] - '0');
      ++i;
    }
    return value;
  };

  while (i < n) {
    char c = AFormat[i];
    if (c != '%') {
      size_t next = AFormat.find('%', i);
      if (next == std::string_view::npos)
        next = n;
      result.append(AFormat.substr(i, next - i));
      i = next;
      continue;
    }
    ++i;
    if (i >= n)
      InvalidFormat(AFormat);
    // Handled before any argument is taken, so "%%" uses none.
    if (AFormat[i] == '%') {
      result.push_back('%');
      ++i;
      continue;
    }
    // [index ":"] ["-"] [width] ["." prec] type
    std::optional<int> first = readNumber(true);
    if (i < n && AFormat[i] == ':') {
      ++i;
      if (!first || *first < 0)
        InvalidFormat(AFormat);
      // Later directives go on from here: after "%1:s" the next plain directive takes argument 2,
      // counting from 0.
      argIndex = static_cast<size_t>(*first);
      first.reset();
    }
    bool leftAlign = false;
    if (!first && i < n && AFormat[i] == '-') {
      leftAlign = true;
      ++i;
    }
    // A number without a colon was already the width. Otherwise the width is read now, after a
    // possible '-'.
    std::optional<int> width = first ? first : readNumber(true);
    std::optional<int> precision;
    if (i < n && AFormat[i] == '.') {
      ++i;
      precision = readNumber(true);
      // A bare point means precision 0, so "%.f" prints no decimals.
      if (!precision)
        precision = 0;
    }
    if (i >= n)
      InvalidFormat(AFormat);
    // Setting this bit lowers a letter, so "%D" works like "%d".
    char type = static_cast<char>(AFormat[i] | 0x20);
    ++i;

    const TVarRec& arg = nextArg();
    using K = TVarRec::TKind;
    bool isInteger = arg.Kind() == K::Integer || arg.Kind() == K::Unsigned;
    std::string text;
    switch (type) {
    case 'd':
    case 'u': {
      if (!isInteger)
        InvalidFormat(AFormat);
      bool negative = false;
      uint64_t magnitude;
      if (arg.Kind() == K::Unsigned) {
        magnitude = arg.AsUnsigned();
      } else if (type == 'u' && arg.AsInteger() < 0) {
        int64_t v = arg.AsInteger();
        // A negative value in the 32-bit range shows its 32-bit pattern: -1 gives 4294967295, not
        // the 64-bit number.
        magnitude = v >= INT32_MIN ? static_cast<uint32_t>(v) : static_cast<uint64_t>(v);
      } else {
        int64_t v = arg.AsInteger();
        negative = v < 0;
        // Negating as unsigned also works for the lowest int64_t, whose magnitude does not fit the
        // signed type.
        magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      }
      text = Digits(magnitude, 10);
      ZeroPad(text, precision);
      if (negative)
        text.insert(0, 1, '-');
      break;
    }
    case 'x': {
      if (!isInteger)
        InvalidFormat(AFormat);
      uint64_t bits;
      if (arg.Kind() == K::Unsigned)
        bits = arg.AsUnsigned();
      else if (arg.AsInteger() < 0 && arg.AsInteger() >= INT32_MIN)
        bits = static_cast<uint32_t>(arg.AsInteger());
      else
        bits = static_cast<uint64_t>(arg.AsInteger());
      text = Digits(bits, 16);
      ZeroPad(text, precision);
      break;
    }
    case 'e':
    case 'f':
    case 'g':
    case 'n':
    case 'm': {
      if (arg.Kind() != K::Float)
        InvalidFormat(AFormat);
      long double v = arg.AsFloat();
      // NaN and infinity are settled first, so the helpers receive finite values only.
      if (std::isnan(v)) {
        text = "NAN";
      } else if (std::isinf(v)) {
        text = v < 0 ? "-INF" : "INF";
      } else if (type == 'e') {
        text = FormatScientific(v, precision.value_or(15));
      } else if (type == 'g') {
        text = FormatGeneral(v, precision.value_or(15));
      } else if (type == 'f') {
        text = FormatFixed(v, std::min(precision.value_or(2), 18));
      } else {
        // Reached by both 'n' and 'm', which give the same text.
        text = GroupThousands(FormatFixed(v, std::min(precision.value_or(2), 18)));
      }
      break;
    }
    case 'p': {
      if (arg.Kind() != K::Pointer)
        InvalidFormat(AFormat);
      text = Digits(reinterpret_cast<uintptr_t>(arg.AsPointer()), 16);
      // Fills up to the full pointer width whatever the precision; with 8-byte pointers null gives
      // 16 zeros.
      text.insert(0, sizeof(void*) * 2 - text.size(), '0');
      break;
    }
    case 's': {
      if (arg.Kind() == K::String)
        text = std::string(arg.AsString());
      else if (arg.Kind() == K::Char)
        text = std::string(1, arg.AsChar());
      else
        InvalidFormat(AFormat);
      // For text the precision is a maximum length, so "%.3s" cuts "abcdef" to "abc".
      if (precision && static_cast<int>(text.size()) > *precision)
        text.resize(static_cast<size_t>(*precision));
      break;
    }
    default:
      InvalidFormat(AFormat);
    }
    // The width is a minimum and never cuts. A negative width from a star adds no padding.
    if (width && static_cast<int>(text.size()) < *width) {
      size_t pad = static_cast<size_t>(*width) - text.size();
      if (leftAlign)
        text.append(pad, ' ');
      else
        text.insert(0, pad, ' ');
    }
    result += text;
  }
  return result;
}

std::string UlvexFormatSafe(std::string_view AFormat, TVarRecs AArgs) {
  try {
    return UlvexFormat(AFormat, AArgs);
  } catch (const EConvertError&) {
    // Text formatted before the error is dropped, so the directives appear as written.
    return std::string(AFormat);
  }
}

} // namespace quil
