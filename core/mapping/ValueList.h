/*
 * Holds a typed vector behind an interface without the item type, so code that knows only the base
 * can count, clear, write and append items. Writing goes item by item, by index, to a serializer
 * under a caption the caller chooses. Reading goes the other way: the caller moves an iterator,
 * and each append converts its current value to the item type. Appending never empties the list,
 * so a caller that wants to replace the content must clear it first.
 */
#pragma once
// A list of simple values (numbers, Booleans, enumerations, texts) as a record property:
// QUIL_OBJECT(TValueList<std::int32_t>, Ports, (), Mapping{}). The mappers write it as one
// "Value" element per item.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/serialization/UlvexPersistenceSerializersAbstract.h"
#include "platform/rtl/SysUtils.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

// The list seen without its item type, for the mappers.
class TValueListBase {
public:
  virtual ~TValueListBase() = default;
  virtual std::size_t Count() const noexcept = 0;
  virtual void Clear() noexcept = 0;
  virtual const TTypeInfo& ItemType() const noexcept = 0;
  // Writes item AIndex as a value named ACaption.
  virtual void WriteItem(std::size_t AIndex, TAbstractSerializer& ASerializer, std::string_view ACaption) const = 0;
  // Appends the iterator's current value; a text the item type cannot take raises EConvertError.
  virtual void AppendFrom(const TSerializerIterator& AIterator) = 0;
};

template <class T>
class TValueList final : public TValueListBase {
  // The last else branches of WriteItem and AppendFrom take T to be std::string; this check is
  // what makes that hold.
  static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string>,
                "value lists hold numbers, Booleans, enumerations or texts");

public:
  TValueList() = default;
  TValueList(std::initializer_list<T> AItems) : FItems(AItems) {}

  std::size_t Count() const noexcept override { return FItems.size(); }
  void Clear() noexcept override { FItems.clear(); }
  const TTypeInfo& ItemType() const noexcept override { return TypeInfoOf<T>(); }
  void Add(T AValue) { FItems.push_back(std::move(AValue)); }
  const T& operator[](std::size_t AIndex) const { return FItems.at(AIndex); }
  const std::vector<T>& Items() const noexcept { return FItems; }
  auto begin() const noexcept { return FItems.begin(); }
  auto end() const noexcept { return FItems.end(); }
  // Order and duplicates count: {1, 2} differs from {2, 1}.
  bool operator==(const TValueList& AOther) const { return FItems == AOther.FItems; }

  void WriteItem(std::size_t AIndex, TAbstractSerializer& ASerializer, std::string_view ACaption) const override {
    // For T = bool the vector yields a temporary, not a reference to an element; binding it to
    // this const reference keeps it alive until the method ends.
    const T& v = FItems.at(AIndex);
    // bool must be tested before the integral case, since it is an integral type too and would
    // otherwise be written as a number.
    if constexpr (std::is_same_v<T, bool>) ASerializer.AddBoolean(ACaption, v);
    else if constexpr (std::is_integral_v<T>) ASerializer.AddInt64(ACaption, static_cast<std::int64_t>(v));
    else if constexpr (std::is_enum_v<T>)
      ASerializer.AddString(ACaption, QuilEnumInfo(T{}).NameOf(static_cast<std::int64_t>(v)));
    else if constexpr (std::is_floating_point_v<T>) ASerializer.AddFloat(ACaption, static_cast<double>(v));
    else ASerializer.AddString(ACaption, v);
  }

  void AppendFrom(const TSerializerIterator& AIterator) override {
    if constexpr (std::is_same_v<T, bool>) {
      FItems.push_back(AIterator.AsBoolean());
    } else if constexpr (std::is_integral_v<T>) {
      const std::int64_t v = sizeof(T) < 8 ? AIterator.AsInteger() : AIterator.AsInt64();
      // Checked before the cast, which would silently narrow: 300 cast to std::uint8_t becomes 44.
      // A raise here leaves the items appended earlier in the list.
      if (!static_cast<const TOrdinalInfo&>(TypeInfoOf<T>()).InRange(v))
        throw EConvertError::CreateFmt("{} is out of range for {}", v, TypeInfoOf<T>().Name());
      FItems.push_back(static_cast<T>(v));
    } else if constexpr (std::is_enum_v<T>) {
      const std::string LText = AIterator.AsString();
      const auto LOrdinal = QuilEnumInfo(T{}).OrdinalOf(LText);
      // Enumerations are stored by name, so renaming a value makes texts written under its old
      // name raise here.
      if (!LOrdinal) throw EConvertError::CreateFmt("Value {} does not exist in {}", LText, QuilEnumInfo(T{}).Name());
      FItems.push_back(static_cast<T>(*LOrdinal));
    } else if constexpr (std::is_floating_point_v<T>) {
      FItems.push_back(static_cast<T>(AIterator.AsFloat()));
    } else {
      FItems.push_back(AIterator.AsString());
    }
  }

private:
  std::vector<T> FItems;
};

namespace rec {
template <class T>
struct TypeInfoTraits<TValueList<T>> {
  static const TTypeInfo& Get() {
    // Built on the first call for each T and then shared, so the returned reference stays valid
    // and repeated calls give the same object.
    static const TListInfo Info("TValueList<" + TypeInfoOf<T>().Name() + ">", TypeInfoOf<T>());
    return Info;
  }
};
} // namespace rec

} // namespace quil
