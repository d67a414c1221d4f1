#pragma once
// The common steps of Assign and IsStateEqualTo of a job action whose own fields are plain
// values: after the inherited step, the fields the class itself declares, from or against an
// object of the same class.

#include "core/data/QuilData.h"

namespace quil {

template <class T>
void AssignOwnFields(T& ATarget, const TObject& ASource) {
  if (const auto* source = dynamic_cast<const T*>(&ASource); source && source != &ATarget)
    ATarget.AssignDeclaredFields(*source);
}

template <class T>
bool OwnFieldsEqual(const T& AThis, const TQuilData& AObj) {
  const auto* other = dynamic_cast<const T*>(&AObj);
  return other && AThis.DeclaredFieldsEqual(*other);
}

} // namespace quil

// Declares both overrides with the common steps.
#define QUIL_JOB_ACTION_OWN_FIELDS                                                                                     \
  void Assign(const ::quil::TObject& ASource) override {                                                               \
    inherited::Assign(ASource);                                                                                        \
    ::quil::AssignOwnFields(*this, ASource);                                                                           \
  }                                                                                                                    \
  bool IsStateEqualTo(const ::quil::TQuilData& AObj) const override {                                                  \
    return inherited::IsStateEqualTo(AObj) && ::quil::OwnFieldsEqual(*this, AObj);                                     \
  }
