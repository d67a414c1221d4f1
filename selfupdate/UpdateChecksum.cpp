/*
 * Takes a file's MD5 and compares it with an expected sum whose surrounding blanks are ignored.
 */
#include "selfupdate/UpdateChecksum.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

bool MD5Matches(const std::string& AActual, const std::string& AExpected) {
  return !Trim(AExpected).empty() && !AActual.empty() && SameText(AActual, Trim(AExpected));
}

bool FileMatchesMD5(const std::string& AFileName, const std::string& AExpected, std::string* AActual) {
  if (AActual)
    AActual->clear();
  // A caller that wants the sum gets it even when the expected one is blank; otherwise the file
  // need not be read.
  if (Trim(AExpected).empty() && !AActual)
    return false;
  std::string actual;
  try {
    actual = FileMD5Hex(AFileName);
  } catch (const EStreamError&) {
    // a file that is missing or unreadable is no match
    return false;
  }
  if (AActual)
    *AActual = actual;
  return MD5Matches(actual, AExpected);
}

} // namespace quil
