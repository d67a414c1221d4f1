#pragma once
// Predicate objects that answer whether something satisfies a rule.

#include <string>
#include <string_view>

namespace quil {

// ISpecification<> answers for itself; ISpecification<T> for a given item.
template <class T = void>
class ISpecification {
public:
  static constexpr std::string_view IID = "{F60BD414-F057-411D-A0AD-1090B7BED455}";
  virtual ~ISpecification() = default;
  virtual bool IsSatisfiedBy(const T& AItem) const = 0;
};

template <>
class ISpecification<void> {
public:
  static constexpr std::string_view IID = "{95B0E175-5840-4ABD-8745-17579E7B3DE2}";
  virtual ~ISpecification() = default;
  virtual bool IsSatisfied() const = 0;
};

// Whether a name is unique among the items other than the one with that ID.
class INameUniqueSpecification {
public:
  static constexpr std::string_view IID = "{F42D8F30-9B44-4674-9401-E504B33DA7BB}";
  virtual ~INameUniqueSpecification() = default;
  virtual bool IsSatisfiedBy(const std::string& AId, const std::string& AName) const = 0;
};

class TCustomSpecification : public ISpecification<> {};

// Accepts everything.
class TDefaultSpecification final : public ISpecification<> {
public:
  bool IsSatisfied() const override { return true; }
};

} // namespace quil
