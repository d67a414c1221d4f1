/*
 * Parses a small query language and runs it over objects that registered provider functions
 * produce. TParser turns a statement into a TWqlQuery with a condition tree; ExecWqlQuery then
 * finds the provider by namespace and class, calls it, filters its objects with WqlMatches and
 * picks the selected properties. The two built-in providers read the sessions anew at each call,
 * so no rows are cached between queries. The provider table is shared by all callers, and its lock
 * is held for lookups and changes but not while a provider runs.
 */
#include "platform/windows/Wmi.h"

#include "platform/rtl/TextCompare.h"
#include "platform/windows/Security.h"
#include "platform/windows/UserSessions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

namespace quil::platform {

// The first of two properties with the same name wins. The pointer refers into Properties and is
// valid only until that vector changes.
const TWmiPropertyValue* TWmiObject::Find(std::string_view AName) const {
  for (const auto& [name, value] : Properties)
    if (SameText(name, AName))
      return &value;
  return nullptr;
}

namespace {

enum class TTok { End, Ident, Text, Number, Star, Comma, paren, RParen, Op };

struct TWqlToken {
  TTok Kind = TTok::End;
  std::string Text;
  TWmiPropertyValue Value;
  std::size_t Pos = 0;
};

// Recursive descent with one token of lookahead: FTok is the token not yet consumed, and each
// parsing method leaves it on the first token after its own part. Precedence follows from the call
// chain Or, And, Not, Comparison, so a=1 OR b=2 AND c=3 becomes Or(a, And(b, c)). FText is a view,
// so the statement must outlive the parser; the finished query owns its strings.
class TParser {
public:
  explicit TParser(std::string_view AText) : FText(AText) { Next(); }

  TWqlQuery Query() {
    TWqlQuery query;
    Keyword("SELECT");
    if (FTok.Kind == TTok::Star) {
      query.AllProperties = true;
      Next();
    } else {
      for (;;) {
        query.Properties.push_back(Ident("a property name"));
        if (FTok.Kind != TTok::Comma)
          break;
        Next();
      }
    }
    Keyword("FROM");
    query.ClassName = Ident("a class name");
    if (IsKeyword("WHERE")) {
      Next();
      query.Where = Or(0);
    }
    if (FTok.Kind != TTok::End)
      Fail("the end of the statement");
    return query;
  }

private:
  [[noreturn]] void Fail(const std::string& AExpected) const {
    throw EWqlError("Invalid query: " + AExpected + " expected at position " + std::to_string(FTok.Pos + 1));
  }

  bool IsKeyword(const char* AWord) const { return FTok.Kind == TTok::Ident && SameText(FTok.Text, AWord); }
  void Keyword(const char* AWord) {
    if (!IsKeyword(AWord))
      Fail(AWord);
    Next();
  }
  // Keywords arrive as ordinary identifiers and are refused here by name: SELECT FROM x fails with
  // "a property name expected at position 8". TRUE and FALSE are not in the list and can still
  // name a property.
  std::string Ident(const char* AWhat) {
    static constexpr const char* reserved[] = {"SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "LIKE", "IS", "NULL"};
    if (FTok.Kind != TTok::Ident)
      Fail(AWhat);
    for (const char* word : reserved)
      if (SameText(FTok.Text, word))
        Fail(AWhat);
    std::string name = FTok.Text;
    Next();
    return name;
  }

  static TWqlConditionPtr Join(TWqlCondition::TKind AKind, TWqlConditionPtr ALeft, TWqlConditionPtr ARight) {
    auto node = std::make_shared<TWqlCondition>();
    node->Kind = AKind;
    node->Left = std::move(ALeft);
    node->Right = std::move(ARight);
    return node;
  }

  // Bounds the parser's recursion. Parentheses and NOT each add a level, so 64 of them around a
  // comparison pass and the 65th raises; chains of AND and OR are parsed by loops and stay at
  // their level.
  void Deeper(int ADepth) const {
    if (ADepth > MaxWqlDepth)
      throw EWqlError("Invalid query: conditions nested too deeply");
  }

  TWqlConditionPtr Or(int ADepth) {
    Deeper(ADepth);
    auto left = And(ADepth);
    while (IsKeyword("OR")) {
      Next();
      left = Join(TWqlCondition::TKind::Or, left, And(ADepth));
    }
    return left;
  }
  TWqlConditionPtr And(int ADepth) {
    auto left = Not(ADepth);
    while (IsKeyword("AND")) {
      Next();
      left = Join(TWqlCondition::TKind::And, left, Not(ADepth));
    }
    return left;
  }
  TWqlConditionPtr Not(int ADepth) {
    Deeper(ADepth);
    if (IsKeyword("NOT")) {
      Next();
      // Recursing into Not rather than Or binds NOT to the next term alone: NOT a=1 AND b=2 is
      // And(Not(a), b).
      return Join(TWqlCondition::TKind::Not, Not(ADepth + 1), nullptr);
    }
    if (FTok.Kind == TTok::paren) {
      Next();
      auto inner = Or(ADepth + 1);
      if (FTok.Kind != TTok::RParen)
        Fail("\")\"");
      Next();
      return inner;
    }
    return Comparison();
  }
  TWqlConditionPtr Comparison() {
    auto node = std::make_shared<TWqlCondition>();
    node->Property = Ident("a property name");
    if (IsKeyword("IS")) {
      Next();
      node->Kind = TWqlCondition::TKind::IsNull;
      if (IsKeyword("NOT")) {
        node->Kind = TWqlCondition::TKind::IsNotNull;
        Next();
      }
      Keyword("NULL");
      return node;
    }
    if (IsKeyword("LIKE")) {
      node->Operator = TWqlCondition::TOperator::Like;
    } else if (FTok.Kind == TTok::Op) {
      // Refers into FTok, so the operator must be chosen before Next replaces the token. Besides
      // the five spellings tested here the tokenizer yields only <> and !=, which is why the last
      // branch can be NotEqual.
      const std::string& op = FTok.Text;
      using O = TWqlCondition::TOperator;
      node->Operator = op == "="    ? O::Equal
                       : op == "<"  ? O::Less
                       : op == ">"  ? O::Greater
                       : op == "<=" ? O::LessOrEqual
                       : op == ">=" ? O::GreaterOrEqual
                                    : O::NotEqual;
    } else {
      Fail("an operator");
    }
    Next();
    if (FTok.Kind == TTok::Text || FTok.Kind == TTok::Number) {
      node->Value = FTok.Value;
    } else if (IsKeyword("TRUE") || IsKeyword("FALSE")) {
      node->Value = IsKeyword("TRUE");
    } else {
      Fail("a value");
    }
    if (node->Operator == TWqlCondition::TOperator::Like && FTok.Kind != TTok::Text)
      Fail("a text pattern");
    Next();
    return node;
  }

  void Next() {
    while (FPos < FText.size() &&
           (FText[FPos] == ' ' || FText[FPos] == '\t' || FText[FPos] == '\r' || FText[FPos] == '\n'))
      ++FPos;
    // A fresh token has the kind End, which is the answer when the text is used up.
    FTok = TWqlToken{};
    FTok.Pos = FPos;
    if (FPos >= FText.size())
      return;
    const char c = FText[FPos];
    auto isIdentStart = [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_'; };
    auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
    if (isIdentStart(c)) {
      std::size_t start = FPos;
      while (FPos < FText.size() && (isIdentStart(FText[FPos]) || isDigit(FText[FPos])))
        ++FPos;
      FTok.Kind = TTok::Ident;
      FTok.Text = std::string(FText.substr(start, FPos - start));
      return;
    }
    if (isDigit(c) || ((c == '-' || c == '+') && FPos + 1 < FText.size() && isDigit(FText[FPos + 1]))) {
      std::size_t start = FPos++;
      bool fraction = false;
      while (FPos < FText.size() && (isDigit(FText[FPos]) || (!fraction && FText[FPos] == '.'))) {
        fraction = fraction || FText[FPos] == '.';
        ++FPos;
      }
      std::string number(FText.substr(start, FPos - start));
      // std::from_chars accepts a leading minus but not a plus.
      if (number[0] == '+')
        number.erase(0, 1);
      FTok.Kind = TTok::Number;
      if (fraction) {
        double value = 0;
        auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
          Fail("a number");
        FTok.Value = value;
      } else {
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (ec != std::errc() || end != number.data() + number.size())
          Fail("a number in range");
        FTok.Value = value;
      }
      return;
    }
    if (c == '\'' || c == '"') {
      std::string text;
      ++FPos;
      for (;;) {
        if (FPos >= FText.size())
          throw EWqlError("Invalid query: unterminated text at position " + std::to_string(FTok.Pos + 1));
        char ch = FText[FPos++];
        if (ch == c)
          break;
        // A backslash takes the next character literally, so a text can hold its own quote:
        // 'it\'s' gives it's. As the statement's last character it is kept, and the loop then
        // raises for the missing quote.
        if (ch == '\\' && FPos < FText.size())
          ch = FText[FPos++];
        text += ch;
      }
      FTok.Kind = TTok::Text;
      FTok.Value = std::move(text);
      return;
    }
    ++FPos;
    switch (c) {
    case '*':
      FTok.Kind = TTok::Star;
      return;
    case ',':
      FTok.Kind = TTok::Comma;
      return;
    case '(':
      FTok.Kind = TTok::paren;
      return;
    case ')':
      FTok.Kind = TTok::RParen;
      return;
    case '=':
      FTok.Kind = TTok::Op;
      FTok.Text = "=";
      return;
    case '<':
    case '>':
    case '!':
      FTok.Kind = TTok::Op;
      FTok.Text = std::string(1, c);
      if (FPos < FText.size() && (FText[FPos] == '=' || (c == '<' && FText[FPos] == '>')))
        FTok.Text += FText[FPos++];
      if (FTok.Text == "!")
        break;
      return;
    default:
      break;
    }
    throw EWqlError("Invalid query: unexpected character at position " + std::to_string(FTok.Pos + 1));
  }

  std::string_view FText;
  std::size_t FPos = 0;
  TWqlToken FTok;
};

// A text counts as a number only when all of it parses: "812" gives 812, while "812a" and an empty
// text give none.
std::optional<double> AsNumber(const TWmiPropertyValue& AValue) {
  if (auto* i = std::get_if<std::int64_t>(&AValue))
    return static_cast<double>(*i);
  if (auto* d = std::get_if<double>(&AValue))
    return *d;
  if (auto* b = std::get_if<bool>(&AValue))
    return *b ? 1.0 : 0.0;
  if (auto* s = std::get_if<std::string>(&AValue)) {
    double value = 0;
    auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), value);
    if (!s->empty() && ec == std::errc() && end == s->data() + s->size())
      return value;
  }
  return std::nullopt;
}

std::string AsText(const TWmiPropertyValue& AValue) {
  if (auto* s = std::get_if<std::string>(&AValue))
    return *s;
  if (auto* i = std::get_if<std::int64_t>(&AValue))
    return std::to_string(*i);
  if (auto* b = std::get_if<bool>(&AValue))
    return *b ? "True" : "False";
  if (auto* d = std::get_if<double>(&AValue)) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", *d);
    return buffer;
  }
  return {};
}

// Matches from the two positions to the end of both strings and recurses only for %. ABudget is
// passed by reference, so it counts the calls of the whole search together; once it runs out the
// answer is no match.
bool LikeAt(std::string_view AText, std::size_t ATextPos, std::string_view APattern, std::size_t APatternPos,
            int& ABudget) {
  // The budget bounds the backtracking of patterns with many '%'.
  if (--ABudget < 0)
    return false;
  while (APatternPos < APattern.size()) {
    const char p = APattern[APatternPos];
    if (p == '%') {
      while (APatternPos < APattern.size() && APattern[APatternPos] == '%')
        ++APatternPos;
      if (APatternPos == APattern.size())
        return true;
      // Tries each length of the run, the empty one first. For a%b_c on axxbyc the rest b_c fails
      // at positions 1 and 2 and matches at 3.
      for (std::size_t t = ATextPos; t <= AText.size(); ++t)
        if (LikeAt(AText, t, APattern, APatternPos, ABudget))
          return true;
      return false;
    }
    if (ATextPos >= AText.size())
      return false;
    const char t = AsciiLower(AText[ATextPos]);
    if (p == '[') {
      std::size_t close = APattern.find(']', APatternPos + 1);
      // Without a closing bracket the [ is an ordinary character.
      if (close == std::string_view::npos) {
        if (t != '[')
          return false;
        ++APatternPos;
      } else {
        std::string_view set = APattern.substr(APatternPos + 1, close - APatternPos - 1);
        bool negate = !set.empty() && set[0] == '^';
        if (negate)
          set.remove_prefix(1);
        bool in = false;
        for (std::size_t i = 0; i < set.size(); ++i) {
          // A hyphen makes a range only between two characters: in [a-z] i is 0 and 0 + 2 < 3
          // holds, while in [a-] the hyphen is a member itself.
          if (i + 2 < set.size() && set[i + 1] == '-') {
            in = in || (t >= AsciiLower(set[i]) && t <= AsciiLower(set[i + 2]));
            i += 2;
          } else {
            in = in || t == AsciiLower(set[i]);
          }
        }
        // Fails for a plain set that lacks the character and for a negated one that has it. An
        // empty [] therefore matches nothing.
        if (in == negate)
          return false;
        APatternPos = close + 1;
      }
    } else if (p != '_' && AsciiLower(p) != t) {
      return false;
    } else {
      ++APatternPos;
    }
    ++ATextPos;
  }
  return ATextPos == AText.size();
}

// Orders by namespace, then class, ignoring case, so root\cimv2 and root\CIMV2 are the same entry.
struct TProviderKey {
  std::string Namespace, ClassName;
  bool operator<(const TProviderKey& AOther) const {
    int c = CompareText(Namespace, AOther.Namespace);
    return c != 0 ? c < 0 : CompareText(ClassName, AOther.ClassName) < 0;
  }
};

// Escapes quotes and backslashes so that a name cannot end the quoted value of an object path
// early: a"b becomes a\"b.
std::string PathText(std::string_view AValue) {
  std::string escaped;
  for (char c : AValue) {
    if (c == '"' || c == '\\')
      escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// Each row links an account to a session by object paths. The LogonId inside Dependent is the
// session ID that LogonSessions reports too, so rows of the two classes can be matched by it.
std::vector<TWmiObject> LoggedOnUsers() {
  const std::string host = ComputerName();
  const std::string prefix = "\\\\" + PathText(host) + "\\root\\cimv2:";
  std::vector<TWmiObject> rows;
  for (const auto& session : EnumerateSessions()) {
    TWmiObject row;
    row.ClassName = "Win32_LoggedOnUser";
    row.Properties.emplace_back("Antecedent", prefix + "Win32_Account.Domain=\"" + PathText(host) + "\",Name=\"" +
                                                  PathText(session.UserName) + "\"");
    row.Properties.emplace_back("Dependent",
                                prefix + "Win32_LogonSession.LogonId=\"" + std::to_string(session.SessionId) + "\"");
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<TWmiObject> LogonSessions() {
  std::vector<TWmiObject> rows;
  for (const auto& session : EnumerateSessions()) {
    TWmiObject row;
    row.ClassName = "Win32_LogonSession";
    // Stored as text, yet LogonId = 812 works as well as LogonId = '812', because WqlMatches
    // compares as numbers when the literal is one and the text parses.
    row.Properties.emplace_back("LogonId", std::to_string(session.SessionId));
    // Interactive, or remote interactive for a login from another host.
    row.Properties.emplace_back("LogonType", std::int64_t(session.Host.empty() ? 2 : 10));
    row.Properties.emplace_back("StartTime", FormatCimDateTime(session.LoginTime, session.LoginMicroseconds));
    rows.push_back(std::move(row));
  }
  return rows;
}

struct TProviders {
  std::mutex Lock;
  std::map<TProviderKey, TWmiProvider> Table;
};

// Fills the table with the built-in classes at the first call, which the language runs once even
// with several threads. The object is never deleted, so code running during static destruction can
// still use it.
TProviders& Providers() {
  static TProviders* providers = [] {
    auto* p = new TProviders;
    p->Table[{"root\\CIMV2", "Win32_LoggedOnUser"}] = &LoggedOnUsers;
    p->Table[{"root\\CIMV2", "Win32_LogonSession"}] = &LogonSessions;
    return p;
  }();
  return *providers;
}

} // namespace

TWqlQuery ParseWql(std::string_view AStatement) {
  // Comes before the parser is built, since its constructor already reads the first token.
  if (AStatement.size() > MaxWqlLength)
    throw EWqlError("Invalid query: the statement is too long");
  return TParser(AStatement).Query();
}

bool WqlLike(std::string_view AText, std::string_view APattern) {
  int budget = 100000;
  return LikeAt(AText, 0, APattern, 0, budget);
}

// Walks the tree, with And and Or stopping once the left side decides. A missing property counts
// as null, and comparing null is false even for <>. There is no third truth value, so NOT (x = 1)
// is true for an object without x.
bool WqlMatches(const TWqlCondition& ACondition, const TWmiObject& AObject) {
  using K = TWqlCondition::TKind;
  using O = TWqlCondition::TOperator;
  switch (ACondition.Kind) {
  case K::And:
    return WqlMatches(*ACondition.Left, AObject) && WqlMatches(*ACondition.Right, AObject);
  case K::Or:
    return WqlMatches(*ACondition.Left, AObject) || WqlMatches(*ACondition.Right, AObject);
  case K::Not:
    return !WqlMatches(*ACondition.Left, AObject);
  default:
    break;
  }
  const TWmiPropertyValue* value = AObject.Find(ACondition.Property);
  const bool isNull = !value || std::holds_alternative<std::monostate>(*value);
  if (ACondition.Kind == K::IsNull)
    return isNull;
  if (ACondition.Kind == K::IsNotNull)
    return !isNull;
  if (isNull)
    return false;
  if (ACondition.Operator == O::Like)
    return WqlLike(AsText(*value), AsText(ACondition.Value));
  int order;
  // Two texts are compared as texts even when both look like numbers, so '10' sorts before '9'.
  // Otherwise both sides are tried as numbers first and then as texts: a property holding the text
  // "true" equals the literal TRUE, which AsText writes as "True".
  const bool textual =
      std::holds_alternative<std::string>(*value) && std::holds_alternative<std::string>(ACondition.Value);
  auto left = AsNumber(*value), right = AsNumber(ACondition.Value);
  if (!textual && left && right) {
    order = *left < *right ? -1 : *left > *right ? 1 : 0;
  } else if (std::holds_alternative<std::string>(*value) || std::holds_alternative<std::string>(ACondition.Value)) {
    order = CompareText(AsText(*value), AsText(ACondition.Value));
  } else {
    return false;
  }
  switch (ACondition.Operator) {
  case O::Equal:
    return order == 0;
  case O::NotEqual:
    return order != 0;
  case O::Less:
    return order < 0;
  case O::Greater:
    return order > 0;
  case O::LessOrEqual:
    return order <= 0;
  case O::GreaterOrEqual:
    return order >= 0;
  case O::Like:
    break;
  }
  return false;
}

// Replaces an existing entry, built-in ones included. A query that has already copied the old
// provider finishes with it.
void RegisterWmiProvider(const std::string& ANamespace, const std::string& AClassName, TWmiProvider AProvider) {
  auto& providers = Providers();
  std::lock_guard guard(providers.Lock);
  providers.Table[{ANamespace, AClassName}] = std::move(AProvider);
}

// An unknown name is ignored. A query on another thread may still be calling its copy of the
// provider after this returns, so whatever the provider refers to must outlive that call.
void UnregisterWmiProvider(const std::string& ANamespace, const std::string& AClassName) {
  auto& providers = Providers();
  std::lock_guard guard(providers.Lock);
  providers.Table.erase({ANamespace, AClassName});
}

std::vector<TWmiObject> ExecWqlQuery(const std::string& ANamespace, std::string_view AStatement) {
  const TWqlQuery query = ParseWql(AStatement);
  // Copied under the lock and called after its release: std::mutex is not recursive, so a provider
  // that itself runs a query or registers a class would otherwise lock it twice.
  TWmiProvider provider;
  {
    auto& providers = Providers();
    std::lock_guard guard(providers.Lock);
    // Checked separately so that the error can tell an unknown namespace from an unknown class. A
    // namespace exists only through its entries and goes with the last of them.
    bool namespaceKnown = false;
    for (const auto& [key, entry] : providers.Table)
      namespaceKnown = namespaceKnown || SameText(key.Namespace, ANamespace);
    if (!namespaceKnown)
      throw EWqlError("Invalid namespace: " + ANamespace);
    auto found = providers.Table.find({ANamespace, query.ClassName});
    if (found == providers.Table.end())
      throw EWqlError("Invalid class: " + query.ClassName);
    provider = found->second;
  }
  std::vector<TWmiObject> result;
  for (auto& object : provider()) {
    if (query.Where && !WqlMatches(*query.Where, object))
      continue;
    if (query.AllProperties) {
      result.push_back(std::move(object));
      continue;
    }
    TWmiObject picked;
    picked.ClassName = object.ClassName;
    for (const auto& name : query.Properties) {
      const TWmiPropertyValue* value = object.Find(name);
      if (!value)
        throw EWqlError("Invalid query: " + query.ClassName + " has no property " + name);
      // Follows the order and spelling of the query, not of the provider.
      picked.Properties.emplace_back(name, *value);
    }
    result.push_back(std::move(picked));
  }
  return result;
}

std::string FormatCimDateTime(std::time_t ASeconds, std::int32_t AMicroseconds) {
  std::tm local{};
  ::localtime_r(&ASeconds, &local);
  // tm_gmtoff is in seconds east of UTC: 3600 gives +060 and -12600 gives -210. The clamp keeps
  // the field at three digits.
  const int offset = static_cast<int>(std::clamp<long>(local.tm_gmtoff / 60, -999, 999));
  char text[64];
  // The struct counts years from 1900 and months from 0. Microseconds out of range are written as
  // 0, which keeps the field at six digits.
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d.%06d%c%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(AMicroseconds < 0 || AMicroseconds > 999999 ? 0 : AMicroseconds),
                offset < 0 ? '-' : '+', offset < 0 ? -offset : offset);
  return text;
}

} // namespace quil::platform
