/*
 * Tests name-based GUIDs and the comparison of string pairs. Besides one fixed value, the results
 * are compared with those of Python's uuid module and the uuidgen program, which are run through
 * the shell and must therefore be installed. Line and Plain bring both sides to the same form
 * before they are compared.
 */
#include "core/osutils/UUID.h"
#include "core/osutils/Tuples.h"
#include "platform/rtl/TextCompare.h"
#include "tests/core/osutils/ShellOutput.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace quil {
namespace {

// The peer's single line of output.
std::string Line(const std::string& ACommand) {
  std::string out = test::ShellOutput(ACommand);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  return out;
}

// As the two peers print it: lower case, no braces.
std::string Plain(const TGUID& AGuid) {
  std::string text = LowerCase(AGuid.ToString());
  // Drops the braces: of the 38 characters of "{6CB8E707-...}" the 36 in the middle remain.
  return text.substr(1, text.size() - 2);
}

TEST(UUIDv5, KnownValue) {
  EXPECT_EQ(CreateUUIDv5(NameSpace_DNS, "abc").ToString(), "{6CB8E707-0FC5-5F55-88D4-D4FED43E64A8}");
}

TEST(UUIDv5, AgreesWithPythonAndUuidgen) {
  // PythonSpace is an expression pasted into the Python command, UuidgenSpace an argument for
  // uuidgen; both must name the same namespace as the GUID.
  struct TCase {
    TGUID NameSpace;
    const char* PythonSpace;
    const char* UuidgenSpace;
    std::string Name;
  } cases[] = {
      {NameSpace_DNS, "uuid.NAMESPACE_DNS", "@dns", "www.example.com"},
      {NameSpace_URL, "uuid.NAMESPACE_URL", "@url", "https://example.com/a?b=c"},
      {NameSpace_OID, "uuid.NAMESPACE_OID", "@oid", "1.3.6.1"},
      {NameSpace_X500, "uuid.NAMESPACE_X500", "@x500", "cn=Grüße"},
      {NameSpace_Ulvex_ClassName, "uuid.UUID('9d227dd3-0162-46cf-afe5-06e9b56b8304')",
       "9d227dd3-0162-46cf-afe5-06e9b56b8304", "TDashboardWidget"},
      {NameSpace_Ulvex_vSphereScanner, "uuid.UUID('fb7c7b1d-1d52-4e8d-89f4-6c4b3691f988')",
       "fb7c7b1d-1d52-4e8d-89f4-6c4b3691f988", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string ours = Plain(CreateUUIDv5(c.NameSpace, c.Name));
    // Names go to the peers as hexadecimal bytes, so no shell quoting is involved.
    std::string hex;
    // The bytes must be unsigned: ü starts with 0xC3, which as a negative char would be widened
    // and print as ffffffc3 instead of c3.
    for (unsigned char ch : c.Name) {
      char pair[3];
      std::snprintf(pair, sizeof(pair), "%02x", ch);
      hex += pair;
    }
    EXPECT_EQ(ours, Line(std::string("/usr/bin/python3 -c \"import uuid; print(uuid.uuid5(") + c.PythonSpace +
                         ", bytes.fromhex('" + hex + "').decode('utf-8')))\""));
    // The empty name is compared with Python alone.
    if (!c.Name.empty()) {
      // The shell's $(...) drops trailing newlines, so a name added to the table must not end in
      // one.
      EXPECT_EQ(ours, Line(std::string("uuidgen --sha1 --namespace ") + c.UuidgenSpace + " --name \"$(printf '%s' '" +
                           hex + "' | xxd -r -p)\""));
    }
  }
}

TEST(UUIDv5, SameNameSameGuidAndCaseMatters) {
  TGUID a = CreateUUIDv5(NameSpace_Ulvex_ClassName, "TJobAction");
  EXPECT_EQ(a, CreateUUIDv5(NameSpace_Ulvex_ClassName, "TJobAction"));
  EXPECT_NE(a, CreateUUIDv5(NameSpace_Ulvex_ClassName, "tjobaction"));
  EXPECT_NE(a, CreateUUIDv5(NameSpace_DNS, "TJobAction"));
  for (const char* name : {"", "a", "TJobAction", "long name with spaces and ümlauts"}) {
    std::string text = CreateUUIDv5(NameSpace_URL, name).ToString();
    // Position 15 follows the brace, eight digits, a dash, four digits and a dash; it holds the
    // version. Position 20 starts the next group, whose top two bits are 10, hence 8, 9, A or B.
    EXPECT_EQ(text[15], '5') << name;
    EXPECT_NE(std::string("89AB").find(text[20]), std::string::npos) << name;
  }
}

TEST(StringTuples, CompareFirstThenSecondIgnoringCase) {
  struct TCase {
    TStringTuple A, B;
    int Sign;
  } cases[] = {
      {{"abc", "x"}, {"ABC", "x"}, 0},  {{"abc", "a"}, {"ABC", "b"}, -1}, {{"abc", "B"}, {"ABC", "a"}, 1},
      {{"a", "zzz"}, {"b", "aaa"}, -1}, {{"", ""}, {"", ""}, 0},
  };
  for (const auto& c : cases) {
    int result = CompareText(c.A, c.B);
    // Reduces the result to -1, 0 or 1, since only its sign matters: 32 becomes 1.
    EXPECT_EQ((result > 0) - (result < 0), c.Sign) << c.A[0] << "/" << c.A[1];
  }
}

} // namespace
} // namespace quil
