#pragma once
// Creating an object from a class name found in a document or a list.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/typeinfo/TypeInfo.h"

namespace quil {

using TItemFactory = std::function<std::unique_ptr<TObject>()>;
// Factories found so far, by class name; belongs to one caller.
using TItemFactories = std::unordered_map<std::string, TItemFactory>;

// The virtual constructor of the registered class of exactly that name, which must derive
// from AExpected. Raises EMappingError "Class [%s] can not be found" for an unknown name,
// "No default constructor found for class [%s]" for a class that cannot be created, and
// "Class [%s] does not inherit from [%s]" for one of another family; a name from outside
// never creates anything else.
TItemFactory FindStandardConstructorForClass(std::string_view AClassName, const TClassInfo& AExpected);

// Takes the factory remembered under the name, or finds one and remembers it; the new object
// is checked against AExpected either way.
std::unique_ptr<TObject> CreateItemByClassName(std::string_view AClassName, TItemFactories& AFactories,
                                               const TClassInfo& AExpected);

} // namespace quil
