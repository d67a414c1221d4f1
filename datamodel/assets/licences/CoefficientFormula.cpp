#include "datamodel/assets/licences/CoefficientFormula.h"

#include <charconv>
#include <cmath>

namespace quil {

namespace {

[[noreturn]] void SyntaxError(std::string_view AWhat, std::size_t APosition) {
  throw ECoefficientFormulaError(TCoefficientFormulaErrorKind::fekSyntax,
                                 fmt::format("Invalid coefficient formula: {} at position {}", AWhat, APosition + 1));
}

[[noreturn]] void CalculationError(std::string_view AWhat) {
  throw ECoefficientFormulaError(TCoefficientFormulaErrorKind::fekCalculation,
                                 fmt::format("Coefficient formula cannot be calculated: {}", AWhat));
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool IsNameStart(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNamePart(char c) noexcept { return IsNameStart(c) || IsDigit(c); }
bool IsBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

// Recursive descent over the grammar, emitting a postfix program; the depth counter bounds
// the recursion, the length limit the program.
class TCoefficientFormulaParser {
public:
  TCoefficientFormulaParser(std::string_view AText, TCoefficientFormula& AFormula)
      : FText(AText), FFormula(AFormula) {}

  void Parse() {
    if (FText.size() > CMaxCoefficientFormulaLength)
      throw ECoefficientFormulaError(
          TCoefficientFormulaErrorKind::fekSyntax,
          fmt::format("Invalid coefficient formula: longer than {} characters", CMaxCoefficientFormulaLength));
    SkipBlanks();
    if (AtEnd()) SyntaxError("empty formula", FPos);
    Sum();
    SkipBlanks();
    if (!AtEnd()) SyntaxError(Peek() == ')' ? "unmatched \")\"" : "unexpected character", FPos);
  }

private:
  using TOp = TCoefficientFormula::TOp;

  bool AtEnd() const noexcept { return FPos >= FText.size(); }
  char Peek() const noexcept { return AtEnd() ? '\0' : FText[FPos]; }
  void SkipBlanks() noexcept {
    while (!AtEnd() && IsBlank(FText[FPos])) ++FPos;
  }
  void Emit(TOp AOp, double ANumber = 0, std::size_t AVariable = 0) {
    FFormula.FProgram.push_back({AOp, ANumber, AVariable});
  }
  void Enter() {
    if (++FDepth > CMaxCoefficientFormulaDepth) SyntaxError("nested too deeply", FPos);
  }
  void Leave() noexcept { --FDepth; }

  void Sum() {
    Product();
    for (;;) {
      SkipBlanks();
      const char c = Peek();
      if (c != '+' && c != '-') return;
      ++FPos;
      Product();
      Emit(c == '+' ? TOp::opAdd : TOp::opSubtract);
    }
  }

  void Product() {
    Unary();
    for (;;) {
      SkipBlanks();
      const char c = Peek();
      if (c != '*' && c != '/') return;
      ++FPos;
      Unary();
      Emit(c == '*' ? TOp::opMultiply : TOp::opDivide);
    }
  }

  void Unary() {
    SkipBlanks();
    const char c = Peek();
    if (c == '+' || c == '-') {
      ++FPos;
      Enter();
      Unary();
      Leave();
      if (c == '-') Emit(TOp::opNegate);
      return;
    }
    Primary();
  }

  void Primary() {
    SkipBlanks();
    if (AtEnd()) SyntaxError("operand expected", FPos);
    const char c = Peek();
    if (c == '(') {
      const std::size_t LOpen = FPos++;
      Enter();
      Sum();
      Leave();
      SkipBlanks();
      if (Peek() != ')') SyntaxError("\"(\" not closed", LOpen);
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
    const std::size_t LStart = FPos;
    while (!AtEnd() && IsDigit(FText[FPos])) ++FPos;
    if (Peek() == '.') {
      ++FPos;
      if (AtEnd() || !IsDigit(FText[FPos])) SyntaxError("digits expected after \".\"", FPos);
      while (!AtEnd() && IsDigit(FText[FPos])) ++FPos;
    }
    if (IsNamePart(Peek()) || Peek() == '.') SyntaxError("malformed number", LStart);
    double LValue = 0;
    const auto [LEnd, LError] =
        std::from_chars(FText.data() + LStart, FText.data() + FPos, LValue, std::chars_format::fixed);
    if (LError != std::errc() || LEnd != FText.data() + FPos || !std::isfinite(LValue))
      SyntaxError("number out of range", LStart);
    Emit(TOp::opNumber, LValue);
  }

  void Name() {
    const std::size_t LStart = FPos;
    while (!AtEnd() && IsNamePart(FText[FPos])) ++FPos;
    if (FPos - LStart > CMaxCoefficientNameLength) SyntaxError("name too long", LStart);
    const std::string_view LName = FText.substr(LStart, FPos - LStart);
    auto& LVariables = FFormula.FVariables;
    std::size_t LIndex = 0;
    while (LIndex < LVariables.size() && !SameText(LVariables[LIndex], LName)) ++LIndex;
    if (LIndex == LVariables.size()) LVariables.emplace_back(LName);
    Emit(TOp::opVariable, 0, LIndex);
  }

  std::string_view FText;
  TCoefficientFormula& FFormula;
  std::size_t FPos = 0;
  std::size_t FDepth = 0;
};

TCoefficientFormula::TCoefficientFormula(std::string_view AText) { TCoefficientFormulaParser(AText, *this).Parse(); }

double TCoefficientFormula::Evaluate(const TCoefficientVariables& AValues) const {
  std::vector<double> LValues;
  LValues.reserve(FVariables.size());
  for (const std::string& LName : FVariables) {
    const auto LFound = AValues.find(LName);
    if (LFound == AValues.end())
      throw ECoefficientFormulaError(TCoefficientFormulaErrorKind::fekSyntax,
                                     fmt::format("Invalid coefficient formula: unknown variable \"{}\"", LName));
    if (!LFound->second)
      throw ECoefficientFormulaError(TCoefficientFormulaErrorKind::fekEmptyVariable,
                                     fmt::format("Coefficient variable \"{}\" has no value", LName));
    if (!std::isfinite(*LFound->second)) CalculationError(fmt::format("\"{}\" is not a finite number", LName));
    LValues.push_back(*LFound->second);
  }

  std::vector<double> LStack;
  LStack.reserve(FProgram.size());
  for (const TStep& LStep : FProgram) {
    if (LStep.Op == TOp::opNumber) {
      LStack.push_back(LStep.Number);
      continue;
    }
    if (LStep.Op == TOp::opVariable) {
      LStack.push_back(LValues[LStep.Variable]);
      continue;
    }
    if (LStep.Op == TOp::opNegate) {
      LStack.back() = -LStack.back();
      continue;
    }
    const double LRight = LStack.back();
    LStack.pop_back();
    double& LLeft = LStack.back();
    switch (LStep.Op) {
      case TOp::opAdd: LLeft += LRight; break;
      case TOp::opSubtract: LLeft -= LRight; break;
      case TOp::opMultiply: LLeft *= LRight; break;
      case TOp::opDivide:
        if (LRight == 0) CalculationError("division by zero");
        LLeft /= LRight;
        break;
      default: break;
    }
    if (!std::isfinite(LLeft)) CalculationError("the result is out of range");
  }
  return LStack.back();
}

double EvaluateCoefficientFormula(std::string_view AText, const TCoefficientVariables& AValues) {
  return TCoefficientFormula(AText).Evaluate(AValues);
}

} // namespace quil
