/*
 * Turns a class name into a new object by way of a factory, which is looked up and checked once
 * and then kept in the caller's map.
 */
#include "core/data/RttiUtils.h"

#include "core/data/QuilExceptions.h"

namespace quil {

TItemFactory FindStandardConstructorForClass(std::string_view AClassName, const TClassInfo& AExpected) {
  const TClassInfo* classRef = FindClass(AClassName);
  if (!classRef)
    throw EMappingError::CreateFmt("Class [{}] can not be found", AClassName);
  if (!classRef->InheritsFrom(AExpected))
    throw EMappingError::CreateFmt("Class [{}] does not inherit from [{}]", AClassName, AExpected.Name());
  if (!classRef->CanCreate())
    throw EMappingError::CreateFmt("No default constructor found for class [{}]", AClassName);
  return [classRef] { return classRef->Create(); };
}

std::unique_ptr<TObject> CreateItemByClassName(std::string_view AClassName, TItemFactories& AFactories,
                                               const TClassInfo& AExpected) {
  auto It = AFactories.find(std::string(AClassName));
  // The lookup runs before anything is inserted, so a name that fails leaves no entry and is
  // looked up afresh next time.
  if (It == AFactories.end())
    It = AFactories.emplace(std::string(AClassName), FindStandardConstructorForClass(AClassName, AExpected)).first;
  auto object = It->second();
  // Repeated for each object because the remembered factory may have been found under a different
  // AExpected.
  if (!object || !object->InheritsFrom(AExpected))
    throw EMappingError::CreateFmt("Class [{}] does not inherit from [{}]", AClassName, AExpected.Name());
  return object;
}

} // namespace quil
