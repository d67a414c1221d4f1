/*
 * Checks directory filters with a small recursive-descent parser and builds restricted filters on
 * top of that check. One position runs through the text; a parse step moves it forward and reports
 * the first mismatch as false, which ends the whole parse. RestrictedLdapFilter runs the check on
 * a non-empty text as given, then with brackets added, and throws if neither form passes.
 * EscapeLdapFilterValue stands apart and prepares a literal value before it is placed in a filter.
 */
#include "datamodel/assets/licencemetrics/LdapFilter.h"

#include <cctype>

namespace quil {

namespace {

constexpr int CMaxDepth = 64;

class TLdapFilterParser {
public:
  explicit TLdapFilterParser(std::string_view AText) : S(AText) {}

  // The end check refuses trailing text: "(a=b)(c=d)" parses up to position 5 of 10 and fails.
  bool ParseAll() { return Filter(0) && P == S.size(); }

private:
  bool At(char c) const { return P < S.size() && S[P] == c; }
  bool Take(char c) {
    if (!At(c))
      return false;
    ++P;
    return true;
  }
  static bool IsAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsKeyChar(char c) { return IsAlpha(c) || IsDigit(c) || c == '-'; }

  bool Filter(int ADepth) {
    // The outer filter has depth 0, so depth 63 is the last one accepted. The limit also bounds
    // the recursion on the call stack.
    if (ADepth >= CMaxDepth || !Take('('))
      return false;
    bool ok;
    if (Take('&') || Take('|'))
      ok = FilterList(ADepth + 1);
    else if (Take('!'))
      ok = Filter(ADepth + 1);
    else
      ok = Item();
    return ok && Take(')');
  }
  bool FilterList(int ADepth) {
    // At least one filter must follow the operator, so "(&)" fails.
    if (!At('('))
      return false;
    while (At('('))
      if (!Filter(ADepth))
        return false;
    return true;
  }
  // descr or numericoid
  bool Oid() {
    const std::size_t start = P;
    if (P < S.size() && IsAlpha(S[P])) {
      while (P < S.size() && IsKeyChar(S[P]))
        ++P;
      return true;
    }
    if (!Number())
      return false;
    bool dotted = false;
    while (Take('.')) {
      if (!Number())
        return false;
      dotted = true;
    }
    if (!dotted)
      P = start;
    return dotted;
  }
  bool Number() {
    if (P >= S.size() || !IsDigit(S[P]))
      return false;
    // "2.0" passes, but "2.05" fails for its leading zero.
    if (S[P] == '0' && P + 1 < S.size() && IsDigit(S[P + 1]))
      return false;
    while (P < S.size() && IsDigit(S[P]))
      ++P;
    return true;
  }
  bool Attr() {
    if (!Oid())
      return false;
    while (Take(';')) {
      if (P >= S.size() || !IsKeyChar(S[P]))
        return false;
      while (P < S.size() && IsKeyChar(S[P]))
        ++P;
    }
    return true;
  }
  // 0*(normal / escaped); stops before "*" and ")"
  bool Value(bool AStarAllowed) {
    // The ")" is left for Filter to take. An empty value passes, as in "(cn=)".
    while (P < S.size() && S[P] != ')') {
      const char c = S[P];
      if (c == '*') {
        if (!AStarAllowed)
          return false;
        ++P;
        continue;
      }
      if (c == '(' || c == '\0')
        return false;
      if (c == '\\') {
        // The length test comes first, so both digits can be read without passing the end.
        if (P + 2 >= S.size() || HexDigitValue(S[P + 1]) < 0 || HexDigitValue(S[P + 2]) < 0)
          return false;
        P += 3;
        continue;
      }
      ++P;
    }
    return true;
  }
  bool Extensible(bool AHasAttr) {
    // [":dn"] [":" oid] ":=" value; without an attribute the rule is required
    bool rule = false;
    if (S.substr(P, 3) == ":dn" && (P + 3 >= S.size() || S[P + 3] == ':'))
      P += 3;
    // A ":" directly before "=" belongs to ":=" and starts no rule. In "cn:dn:2.4:=x" the ":dn" is
    // skipped, "2.4" is read as the rule, and ":=" is left for the check below.
    if (At(':') && !(P + 1 < S.size() && S[P + 1] == '=')) {
      ++P;
      if (!Oid())
        return false;
      rule = true;
    }
    if (!AHasAttr && !rule)
      return false;
    if (!Take(':') || !Take('='))
      return false;
    return Value(false);
  }
  bool Item() {
    if (At(':'))
      return Extensible(false);
    if (!Attr())
      return false;
    if (At(':'))
      return Extensible(true);
    if ((Take('~') || Take('>') || Take('<')))
      return Take('=') && Value(false);
    if (!Take('='))
      return false;
    // equality, presence or substrings: "*" may stand between the value's parts
    return Value(true);
  }

  std::string_view S;
  std::size_t P = 0;
};

} // namespace

bool IsWellFormedLdapFilter(std::string_view AFilter) noexcept {
  return TLdapFilterParser(AFilter).ParseAll();
}

std::string EscapeLdapFilterValue(std::string_view AValue) {
  static constexpr char CHex[] = "0123456789abcdef";
  std::string result;
  result.reserve(AValue.size());
  for (char c : AValue) {
    if (c == '*' || c == '(' || c == ')' || c == '\\' || c == '\0') {
      result += '\\';
      result += CHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
      result += CHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      result += c;
    }
  }
  return result;
}

std::string RestrictedLdapFilter(std::string_view APrefix, const std::string& AFilter) {
  // With the prefix "(&(a=1)", the text "b=2" gives "(&(a=1)(b=2))" and a blank one "(&(a=1))".
  // The text "b=2)(c=3" throws, since its bracketed form is two filters.
  const std::string filter = Trim(AFilter);
  std::string inner;
  if (!filter.empty()) {
    // one filter in brackets stands as it is; a bare term gets its brackets
    if (IsWellFormedLdapFilter(filter))
      inner = filter;
    else if (IsWellFormedLdapFilter("(" + filter + ")"))
      inner = "(" + filter + ")";
    else
      throw ELdapFilterError("'" + AFilter + "' is no valid LDAP filter");
  }
  return std::string(APrefix) + inner + ")";
}

} // namespace quil
