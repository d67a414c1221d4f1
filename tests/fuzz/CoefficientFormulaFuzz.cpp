// Coefficient formulas typed by administrators: reading never fails on any text but with the
// formula error, and a formula that reads computes a finite number or says why it cannot.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "datamodel/assets/licences/CoefficientFormula.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  const std::string LText(reinterpret_cast<const char*>(AData), ASize);
  try {
    const quil::TCoefficientFormula LFormula(LText);
    quil::TCoefficientVariables LValues;
    double LNext = 0.5;
    for (const std::string& LName : LFormula.Variables()) {
      LValues[LName] = LNext;
      LNext *= -3;
    }
    const double LResult = LFormula.Evaluate(LValues);
    if (!std::isfinite(LResult))
      std::abort();
  } catch (const quil::ECoefficientFormulaError&) {
  }
  return 0;
}
