// Outside text through the run time's parsers and encoders: nothing may crash, and what the
// encoders and the comma text produce must read back.
#include "platform/rtl/Classes.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextEncoding.h"

#include <cstdlib>

using namespace quil;

// Feeds one byte string through the UTF-8, UTF-16 and Windows-1252 conversions, then through the
// string list's delimited forms, then through the number, date and GUID parsers. A broken round
// trip aborts, which the fuzzer reports as a crash; results cast to void only have to be reached
// without one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  const std::string_view input(reinterpret_cast<const char*>(AData), ASize);

  const std::string utf8 = SanitizeUtf8(input);
  // Repair and direct conversion must agree on bad bytes: the raw input taken to UTF-16 and back
  // equals the sanitized text. A UTF-16 unit is two bytes, hence the factor 2.
  if (!IsValidUtf8(utf8) || Utf16LEToUtf8(Utf8ToUtf16LE(input)) != utf8 || Utf16ToUtf8(Utf8ToUtf16(utf8)) != utf8 ||
      Utf16Length(utf8) * 2 != Utf8ToUtf16LE(utf8).size())
    std::abort();
  (void)Utf16LEToUtf8(input);
  if (Utf8ToWin1252(Win1252ToUtf8(input)) != input)
    std::abort();
  (void)Utf8ToWin1252(input);
  (void)DecodeText(input, TTextEncoding::Utf16LE);

  TStringList list;
  list.SetDelimitedText(input);
  TStringList back;
  back.SetCommaText(list.GetCommaText());
  if (!back.Equals(list))
    std::abort();
  list.SetStrictDelimiter(true);
  list.SetDelimiter(';');
  list.SetDelimitedText(input);
  // Both lists need the same delimiter and strictness, since one reads what the other wrote.
  back.SetStrictDelimiter(true);
  back.SetDelimiter(';');
  back.SetDelimitedText(list.GetDelimitedText());
  if (!back.Equals(list))
    std::abort();
  list.SetText(input);
  (void)list.GetValue("a");

  int i = 0;
  std::int64_t i64 = 0;
  double f = 0;
  bool b = false;
  TDateTime d = 0;
  TGUID g;
  (void)TryStrToInt(input, i);
  (void)TryStrToInt64(input, i64);
  (void)TryStrToFloat(input, f);
  (void)TryStrToBool(input, b);
  (void)TryStrToDateTime(input, d);
  (void)TryStrToDateTime(input, d, TFormatSettings::Create("en-US"));
  (void)TGUID::TryParse(input, g);
  (void)FormatDateTime(input.substr(0, 64), 45429.5);
  std::string_view rest = input;
  (void)AnsiExtractQuotedStr(rest, '"');
  (void)AnsiDequotedStr(input, '\'');
  return 0;
}
