/*
 * Checks the evaluator for coefficient formulas, small arithmetic texts over named variables. A
 * fixed set of variables feeds one table of formulas with their results and one of refused
 * formulas with the kind of error each must raise. The limits for depth and length are tried at
 * and just beyond their edge. Finally a formula is parsed without values to list its variables,
 * and a coefficient record evaluates its own formula text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "datamodel/assets/licences/Licences.h"

namespace quil::test {
namespace {

// "Unknown" is a known name without a value, which is a different error from a name that is not in
// the list.
const TCoefficientVariables& Values() {
  static const TCoefficientVariables values{{"Cores", 8.0}, {"CPUs", 2.0}, {"Zero", 0.0}, {"Unknown", std::nullopt}};
  return values;
}

// Multiplication binds before addition, and equal operators group from the left: 10 - 4 - 3 is 3
// and 24 / 4 / 2 is 3. Names ignore case, so cores * cpus / 4 is 8 * 2 / 4 = 4.
TEST(CoefficientFormula, ComputesArithmeticOverTheNamedVariables) {
  const struct {
    const char* formula;
    double value;
  } rows[] = {
      {"42", 42},
      {"1.5", 1.5},
      {"2 + 3 * 4", 14},
      {"(2 + 3) * 4", 20},
      {"10 - 4 - 3", 3},
      {"24 / 4 / 2", 3},
      {"-3 * -2", 6},
      {"- (1 + 1)", -2},
      {"+5", 5},
      {"cores * cpus / 4", 4},
      {"CORES+\t\r\n1", 9},
      {"Cores * 0.25 + Zero", 2},
      {"((((Cores))))", 8},
  };
  for (const auto& row : rows)
    EXPECT_DOUBLE_EQ(EvaluateCoefficientFormula(row.formula, Values()), row.value) << row.formula;
}

TEST(CoefficientFormula, RefusesAnythingOutsideTheGrammarWithItsKind) {
  using enum TCoefficientFormulaErrorKind;
  // One level more than allowed. A chain of signs counts towards the same depth as parentheses.
  const std::string deep =
      std::string(CMaxCoefficientFormulaDepth + 1, '(') + "1" + std::string(CMaxCoefficientFormulaDepth + 1, ')');
  const std::string signs = std::string(CMaxCoefficientFormulaDepth + 1, '-') + "1";
  // The digit plus the full number of spaces is one character too long, so blanks count towards
  // the length.
  const std::string longText = "1" + std::string(CMaxCoefficientFormulaLength, ' ');
  const struct {
    std::string formula;
    TCoefficientFormulaErrorKind kind;
  } rows[] = {
      {"", fekSyntax},
      {"   ", fekSyntax},
      {"1 +", fekSyntax},
      {"()", fekSyntax},
      {"(1", fekSyntax},
      {"1)", fekSyntax},
      {"2 3", fekSyntax},
      {"1..2", fekSyntax},
      {"1.", fekSyntax},
      {".5", fekSyntax},
      {"1e3", fekSyntax},
      {"0x10", fekSyntax},
      {"2^3", fekSyntax},
      {"max(1, 2)", fekSyntax},
      {"Cores; 1", fekSyntax},
      {"'1'", fekSyntax},
      {"Cores = 1", fekSyntax},
      {"Sockets * 2", fekSyntax},
      {"ü", fekSyntax},
      {std::string("1\0+1", 4), fekSyntax},
      {deep, fekSyntax},
      {signs, fekSyntax},
      {longText, fekSyntax},
      {std::string(400, '9'), fekSyntax},
      {"Unknown * 2", fekEmptyVariable},
      {"1 / Zero", fekCalculation},
      {"1 / (Cores - 8)", fekCalculation},
  };
  // A name missing from the variables is a syntax error, a known one without value is
  // fekEmptyVariable, and a zero divisor is fekCalculation, also when it only arises while
  // computing, as in Cores - 8.
  for (const auto& row : rows) {
    try {
      EvaluateCoefficientFormula(row.formula, Values());
      ADD_FAILURE() << "accepted: " << row.formula;
    } catch (const ECoefficientFormulaError& E) {
      EXPECT_EQ(E.Kind(), row.kind) << row.formula << ": " << E.Message();
    }
  }
  // the limits themselves are still allowed
  const std::string deepest =
      std::string(CMaxCoefficientFormulaDepth, '(') + "1" + std::string(CMaxCoefficientFormulaDepth, ')');
  EXPECT_DOUBLE_EQ(EvaluateCoefficientFormula(deepest, Values()), 1);
}

TEST(CoefficientFormula, NamesItsVariablesOnceInOrderOfUse) {
  // CPUS repeats cpus and is dropped, and the spelling of the first use stays. Sockets is listed
  // although Values() lacks it, as parsing needs no values.
  const TCoefficientFormula formula("cpus * Cores + CPUS / Sockets");
  EXPECT_EQ(formula.Variables(), (std::vector<std::string>{"cpus", "Cores", "Sockets"}));

  TLicenseCoefficient coefficient;
  coefficient.SetCoefficientFunction("Cores / 2");
  EXPECT_DOUBLE_EQ(coefficient.Evaluate(Values()), 4);
}

} // namespace
} // namespace quil::test
