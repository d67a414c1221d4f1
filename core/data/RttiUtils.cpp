#include "core/data/RttiUtils.h"

#include "core/data/QuilExceptions.h"

namespace quil {

TItemFactory FindStandardConstructorForClass(std::string_view AClassName, const TClassInfo& AExpected) {
  const TClassInfo* LClass = FindClass(AClassName);
  if (!LClass) throw EMappingError::CreateFmt("Class [{}] can not be found", AClassName);
  if (!LClass->InheritsFrom(AExpected))
    throw EMappingError::CreateFmt("Class [{}] does not inherit from [{}]", AClassName, AExpected.Name());
  if (!LClass->CanCreate()) throw EMappingError::CreateFmt("No default constructor found for class [{}]", AClassName);
  return [LClass] { return LClass->Create(); };
}

std::unique_ptr<TObject> CreateItemByClassName(std::string_view AClassName, TItemFactories& AFactories,
                                               const TClassInfo& AExpected) {
  auto It = AFactories.find(std::string(AClassName));
  if (It == AFactories.end())
    It = AFactories.emplace(std::string(AClassName), FindStandardConstructorForClass(AClassName, AExpected)).first;
  auto LObject = It->second();
  if (!LObject || !LObject->InheritsFrom(AExpected))
    throw EMappingError::CreateFmt("Class [{}] does not inherit from [{}]", AClassName, AExpected.Name());
  return LObject;
}

} // namespace quil
