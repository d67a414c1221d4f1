/*
 * Declares the sample classes that the mapping tests fill, write to XML and read back. TSample is
 * the centre, and its attributes vary so that renaming, exclusion and read-only access can be told
 * apart. The smaller classes serve as its list items, nested object and aggregate, or stand alone
 * for encryption and for a class without its own mark. MapperXml writes an object through the
 * mapper named as its template argument, so the same object can be compared across mappers.
 */
#pragma once
// Records with one property of every kind the mappers move.

#include <cstdint>
#include <string>

#include "core/data/QuilData.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "platform/collections/ObjectList.h"
#include "platform/typeinfo/Nullable.h"
#include "tests/support/XmlRoundTrip.h"

namespace quil::test {

// The order matters to the tests: as set bits the members are 1, 2 and 4, so 8 belongs to no
// member.
QUIL_ENUM(TSampleColor, std::uint8_t, scRed, scGreen, scBlue);
using TSampleColors = EnumSet<TSampleColor>;

class TSamplePart : public TQuilData {
  QUIL_RECORD(TSamplePart, TQuilData, ObjectMapping{});
  // The element name differs from the property name, which shows whether a lookup goes by one or
  // the other.
  QUIL_PROPERTY(std::string, PartId, {}, Mapping{"Id"});
};

// Lets a list declared for TSamplePart hold an item that must come back as its own class.
class TSampleSpecialPart : public TSamplePart {
  QUIL_RECORD(TSampleSpecialPart, TSamplePart, ObjectMapping{});
  QUIL_PROPERTY(double, Weight, 0, Mapping{});
};

class TSampleAddress : public TQuilData {
  QUIL_RECORD(TSampleAddress, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(std::string, Street, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, Number, 0, Mapping{});
};

// Aggregated: stored as part of its owner.
class TSampleStatus : public TObject {
  QUIL_CLASS(TSampleStatus, TObject, ObjectMapping{});
  QUIL_PROPERTY(std::string, State, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, Progress, 0, Mapping{});
};

class TSample : public TQuilData {
  QUIL_RECORD(TSample, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(std::string, Caption, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, Count, 0, Mapping{});
  QUIL_PROPERTY(std::uint32_t, Flags, 0, Mapping{});
  QUIL_PROPERTY(std::int64_t, Big, 0, Mapping{});
  QUIL_PROPERTY(bool, Enabled, false, Mapping{});
  QUIL_PROPERTY(double, Ratio, 0, Mapping{});
  QUIL_PROPERTY(TDateTime, Created, 0, AsDateTime, Mapping{});
  // AsTime makes this travel as a fraction of a day, where Created travels as date and time text.
  QUIL_PROPERTY(TDateTime, StartTime, 0, AsTime, Mapping{});
  QUIL_PROPERTY(TSampleColor, Color, TSampleColor::scRed, Mapping{});
  QUIL_PROPERTY(TSampleColors, Colors, {}, Mapping{});
  QUIL_PROPERTY(Nullable<std::int32_t>, Limit, {}, Mapping{});
  // The two names compete: B is used in documents. KeptName below has no name in its second
  // mapping and so stays A2.
  QUIL_PROPERTY(std::string, Renamed, {}, Mapping{"A"}, SerializationMapping{"B"});
  QUIL_PROPERTY(std::string, KeptName, {}, Mapping{"A2"}, SerializationMapping{});
  QUIL_PROPERTY(std::string, DbOnly, {}, DatabaseMapping{"X", {}});
  QUIL_PROPERTY(std::string, Unmapped, {});
  QUIL_PROPERTY_READONLY(std::string, Fixed, "fixed", Mapping{});
  QUIL_OBJECT(TStringList, Lines, (), Mapping{});
  QUIL_OBJECT(TMemoryStream, Data, (), Mapping{});
  QUIL_OBJECT(TObjectList<TSamplePart>, Parts, (true), Mapping{});
  QUIL_OBJECT(std::vector<std::int32_t>, Ports, (), Mapping{});
  QUIL_OBJECT(std::vector<TSampleColor>, Palette, (), Mapping{});
  // Null until an address is set, unlike Status, which exists as long as its owner.
  QUIL_OWNED(TSampleAddress, Address, Mapping{});
  QUIL_OBJECT(TSampleStatus, Status, (), MappingAggregation{"Status", "StatusId", false});
};

// A class whose parent is mapped but which does not carry the mark itself.
class TUnmarkedSample : public TSample {
  QUIL_RECORD(TUnmarkedSample, TSample);
};

class TSecretSample : public TQuilData {
  // Password and Pin carry different options, so encryption and secrecy can be tested apart.
  QUIL_RECORD(TSecretSample, TQuilData, ObjectMapping{}, EncryptionSalt{"abcde"});
  QUIL_PROPERTY(std::string, User, {}, Mapping{});
  QUIL_PROPERTY(std::string, Password, {}, Mapping{"Password", {TMappingOption::moCrypted}});
  QUIL_PROPERTY(std::string, Pin, {}, Mapping{"Pin", {TMappingOption::moSecret}});
};

// The XML text of AObject written by mapper M; empty when the write failed.
template <class M = TSerializerObjectMapper>
std::string MapperXml(TObject& AObject) {
  TXmlSerializer LSerializer;
  // Only a false result becomes empty text; an exception, such as the one for an unmarked class,
  // passes through.
  if (!M::WriteToSerializer(AObject, LSerializer))
    return {};
  return LSerializer.GetXml();
}

} // namespace quil::test
