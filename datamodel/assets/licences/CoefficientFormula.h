#pragma once
// The formula of a licence coefficient, read by a closed arithmetic grammar of our own:
//
//   formula := sum
//   sum     := product (("+" | "-") product)*
//   product := unary (("*" | "/") unary)*
//   unary   := ("+" | "-") unary | primary
//   primary := number | name | "(" sum ")"
//   number  := digits ["." digits]
//   name    := letter or "_", then letters, digits or "_" (ASCII; compared ignoring case)
//
// Blanks, tabs and line breaks may stand between the parts. Nothing else is accepted, so no
// formula can do more than compute a number from the variables it is given. Texts longer
// than CMaxCoefficientFormulaLength and nesting (brackets and signs) deeper than
// CMaxCoefficientFormulaDepth are refused.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

inline constexpr std::size_t CMaxCoefficientFormulaLength = 4096;
inline constexpr std::size_t CMaxCoefficientFormulaDepth = 64;
inline constexpr std::size_t CMaxCoefficientNameLength = 64;

enum class TCoefficientFormulaErrorKind : std::uint8_t {
  // Not a formula of the grammar, or a name the caller does not know.
  fekSyntax,
  // A known variable without a value.
  fekEmptyVariable,
  // Division by zero, or a result beyond the range of a double.
  fekCalculation,
};

class ECoefficientFormulaError : public EArgumentException {
public:
  ECoefficientFormulaError(TCoefficientFormulaErrorKind AKind, std::string AMessage)
      : EArgumentException(std::move(AMessage)), FKind(AKind) {}
  TCoefficientFormulaErrorKind Kind() const noexcept { return FKind; }
  const char* ClassName() const noexcept override { return "ECoefficientFormulaError"; }

private:
  TCoefficientFormulaErrorKind FKind;
};

// The values a formula may use, by name ignoring case; none is an empty variable.
using TCoefficientVariables = std::map<std::string, std::optional<double>, TextLess>;

class TCoefficientFormula {
public:
  // ECoefficientFormulaError (fekSyntax) with the position for text outside the grammar.
  explicit TCoefficientFormula(std::string_view AText);

  // The names the formula uses, each once, in the order of their first use.
  const std::vector<std::string>& Variables() const noexcept { return FVariables; }
  // ECoefficientFormulaError: fekSyntax for a name AValues lacks, fekEmptyVariable for one
  // without a value, fekCalculation for a division by zero or a value that is not finite.
  double Evaluate(const TCoefficientVariables& AValues) const;

private:
  enum class TOp : std::uint8_t { opNumber, opVariable, opAdd, opSubtract, opMultiply, opDivide, opNegate };
  struct TStep {
    TOp Op;
    double Number = 0;
    std::size_t Variable = 0;
  };
  friend class TCoefficientFormulaParser;

  std::vector<TStep> FProgram;
  std::vector<std::string> FVariables;
};

// TCoefficientFormula(AText).Evaluate(AValues).
double EvaluateCoefficientFormula(std::string_view AText, const TCoefficientVariables& AValues);

} // namespace quil
