/*
 * Turns the text of a licence coefficient into a postfix program and runs that program on a set of
 * named values. The parser is a friend of the formula and fills its program and variable list
 * directly; evaluation then needs one pass and a stack of numbers, with no recursion. Text errors
 * surface while the formula is constructed, whereas unknown names, missing values and arithmetic
 * errors surface in Evaluate. A constructed formula is not changed by evaluation, so it can be run
 * again with other values.
 */
#include "datamodel/assets/licences/CoefficientFormula.h"

#include <charconv>
#include <cmath>

namespace quil {

namespace {

// Takes an offset counted from 0 and reports it counted from 1. For "2+" the missing operand is
// noticed at offset 2 and reported at position 3.
[[noreturn]] void SyntaxError(std::string_view AWhat, std::size_t APosition) {
  throw ECoefficientFormulaError(TCoefficientFormulaErrorKind::fekSyntax,
                                 fmt::format("Invalid coefficient formula: {} at position {}", AWhat, APosition + 1));
}

[[noreturn]] void CalculationError(std::string_view AWhat) {
  throw ECoefficientFormulaError(TCoefficientFormulaErrorKind::fekCalculation,
                                 fmt::format("Coefficient formula cannot be calculated: {}", AWhat));
}

// These tests compare ASCII ranges by hand, so the result does not depend on the locale and a char
// with a negative value is simply refused.
bool IsDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}
bool IsNameStart(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsNamePart(char c) noexcept {
  return IsNameStart(c) || IsDigit(c);
}
bool IsBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// Recursive descent over the grammar, emitting a postfix program; the depth counter bounds
// the recursion, the length limit the program.
class TCoefficientFormulaParser {
public:
  TCoefficientFormulaParser(std::string_view AText, TCoefficientFormula& AFormula) : FText(AText), FFormula(AFormula) {}

  void Parse() {
    if (FText.size() > CMaxCoefficientFormulaLength)
      throw ECoefficientFormulaError(
          TCoefficientFormulaErrorKind::fekSyntax,
          fmt::format("Invalid coefficient formula: longer than {} characters", CMaxCoefficientFormulaLength));
    SkipBlanks();
    if (AtEnd())
      SyntaxError("empty formula", FPos);
    Sum();
    SkipBlanks();
    // Sum stops at the first character it cannot use, so text left over here is an error. In "1)"
    // the bracket is reported as unmatched; in "1 2" the second number is an unexpected character.
    if (!AtEnd())
      SyntaxError(Peek() == ')' ? "unmatched \")\"" : "unexpected character", FPos);
  }

private:
  using TOp = TCoefficientFormula::TOp;

  bool AtEnd() const noexcept { return FPos >= FText.size(); }
  // The zero at the end matches no operator, digit or name, so callers may test the result without
  // asking AtEnd first.
  char Peek() const noexcept { return AtEnd() ? '\0' : FText[FPos]; }
  void SkipBlanks() noexcept {
    while (!AtEnd() && IsBlank(FText[FPos]))
      ++FPos;
  }
  void Emit(TOp AOp, double ANumber = 0, std::size_t AVariable = 0) {
    FFormula.FProgram.push_back({AOp, ANumber, AVariable});
  }
  // Counts brackets and signs together: 64 levels pass and the 65th throws. Each level costs
  // several nested calls, so this limit is what keeps the call stack small.
  void Enter() {
    if (++FDepth > CMaxCoefficientFormulaDepth)
      SyntaxError("nested too deeply", FPos);
  }
  void Leave() noexcept { --FDepth; }

  // Emitting the operator right after its right operand makes equal operators group from the left:
  // "8-3-2" becomes 8 3 - 2 -, which gives 3 and not 7.
  void Sum() {
    Product();
    for (;;) {
      SkipBlanks();
      const char c = Peek();
      if (c != '+' && c != '-')
        return;
      ++FPos;
      Product();
      Emit(c == '+' ? TOp::opAdd : TOp::opSubtract);
    }
  }

  // Sits below Sum, so products bind tighter: "2+3*4" becomes 2 3 4 * +, which gives 14.
  void Product() {
    Unary();
    for (;;) {
      SkipBlanks();
      const char c = Peek();
      if (c != '*' && c != '/')
        return;
      ++FPos;
      Unary();
      Emit(c == '*' ? TOp::opMultiply : TOp::opDivide);
    }
  }

  // A sign applies to the operand directly after it, before multiplication. A plus emits nothing
  // but still counts as a level, since it recurses like a minus.
  void Unary() {
    SkipBlanks();
    const char c = Peek();
    if (c == '+' || c == '-') {
      ++FPos;
      Enter();
      Unary();
      Leave();
      if (c == '-')
        Emit(TOp::opNegate);
      return;
    }
    Primary();
  }

  void Primary() {
    SkipBlanks();
    if (AtEnd())
      SyntaxError("operand expected", FPos);
    const char c = Peek();
    if (c == '(') {
      // The offset of the bracket is kept so that an unclosed one is reported where it was opened,
      // not at the end of the text.
      const std::size_t open = FPos++;
      Enter();
      Sum();
      Leave();
      SkipBlanks();
      if (Peek() != ')')
        SyntaxError("\"(\" not closed", open);
      ++FPos;
    } else if (IsDigit(c)) {
      Number();
    } else if (IsNameStart(c)) {
      Name();
    } else {
      SyntaxError("operand expected", FPos);
    }
  }

  void Number() {
    const std::size_t start = FPos;
    while (!AtEnd() && IsDigit(FText[FPos]))
      ++FPos;
    if (Peek() == '.') {
      ++FPos;
      if (AtEnd() || !IsDigit(FText[FPos]))
        SyntaxError("digits expected after \".\"", FPos);
      while (!AtEnd() && IsDigit(FText[FPos]))
        ++FPos;
    }
    // Refuses "2x", "1e5" and "1.2.3" as malformed from their first digit, instead of reading a
    // number and stumbling over the rest.
    if (IsNamePart(Peek()) || Peek() == '.')
      SyntaxError("malformed number", start);
    double value = 0;
    // std::from_chars reads the point as decimal separator whatever the locale, and needs no
    // terminated string.
    const auto [end, error] =
        std::from_chars(FText.data() + start, FText.data() + FPos, value, std::chars_format::fixed);
    if (error != std::errc() || end != FText.data() + FPos || !std::isfinite(value))
      SyntaxError("number out of range", start);
    Emit(TOp::opNumber, value);
  }

  void Name() {
    const std::size_t start = FPos;
    while (!AtEnd() && IsNamePart(FText[FPos]))
      ++FPos;
    if (FPos - start > CMaxCoefficientNameLength)
      SyntaxError("name too long", start);
    const std::string_view name = FText.substr(start, FPos - start);
    auto& variables = FFormula.FVariables;
    std::size_t index = 0;
    // A name is stored once, in the spelling of its first use: "CPU*cpu" yields one variable, and
    // both steps refer to index 0.
    while (index < variables.size() && !SameText(variables[index], name))
      ++index;
    if (index == variables.size())
      variables.emplace_back(name);
    Emit(TOp::opVariable, 0, index);
  }

  std::string_view FText;
  TCoefficientFormula& FFormula;
  std::size_t FPos = 0;
  std::size_t FDepth = 0;
};

TCoefficientFormula::TCoefficientFormula(std::string_view AText) {
  TCoefficientFormulaParser(AText, *this).Parse();
}

// Fetches and checks the variables before the first step runs, so an unknown or empty one is
// reported even when the formula would also divide by zero. The values keep the order of
// FVariables, which the step indexes rely on.
double TCoefficientFormula::Evaluate(const TCoefficientVariables& AValues) const {
  std::vector<double> values;
  values.reserve(FVariables.size());
  for (const std::string& name : FVariables) {
    const auto found = AValues.find(name);
    if (found == AValues.end())
      throw ECoefficientFormulaError(TCoefficientFormulaErrorKind::fekSyntax,
                                     fmt::format("Invalid coefficient formula: unknown variable \"{}\"", name));
    if (!found->second)
      throw ECoefficientFormulaError(TCoefficientFormulaErrorKind::fekEmptyVariable,
                                     fmt::format("Coefficient variable \"{}\" has no value", name));
    if (!std::isfinite(*found->second))
      CalculationError(fmt::format("\"{}\" is not a finite number", name));
    values.push_back(*found->second);
  }

  std::vector<double> stack;
  stack.reserve(FProgram.size());
  for (const TStep& step : FProgram) {
    if (step.Op == TOp::opNumber) {
      stack.push_back(step.Number);
      continue;
    }
    if (step.Op == TOp::opVariable) {
      stack.push_back(values[step.Variable]);
      continue;
    }
    // Negating a finite number stays finite, so this step needs no range check.
    if (step.Op == TOp::opNegate) {
      stack.back() = -stack.back();
      continue;
    }
    // The right operand was pushed last. The parser emits an operator after both its operands, so
    // two values are present here.
    const double right = stack.back();
    stack.pop_back();
    double& left = stack.back();
    switch (step.Op) {
    case TOp::opAdd:
      left += right;
      break;
    case TOp::opSubtract:
      left -= right;
      break;
    case TOp::opMultiply:
      left *= right;
      break;
    case TOp::opDivide:
      if (right == 0)
        CalculationError("division by zero");
      left /= right;
      break;
    default:
      break;
    }
    // Checked after each operation, not just at the end: in 1/(x*x) an overflowing product would
    // otherwise turn into a plausible result of 0.
    if (!std::isfinite(left))
      CalculationError("the result is out of range");
  }
  // A complete formula leaves one value on the stack, and the parser refuses an empty one.
  return stack.back();
}

// Parses the text on each call; for many value sets, keep one TCoefficientFormula and call its
// Evaluate.
double EvaluateCoefficientFormula(std::string_view AText, const TCoefficientVariables& AValues) {
  return TCoefficientFormula(AText).Evaluate(AValues);
}

} // namespace quil
