#pragma once
// The object mapper: moves the mapped properties of one object between the object and a
// store. Subclasses say what the store is by implementing the typed read and write operations.
//
// The mapped properties of a class are discovered once per process and provider and shared
// read-only; a mapper pointed at one object after another of a class reuses them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/KeyholdLibrary.h"
#include "core/mapping/MappedPropertyProvider.h"

// The typed reads and writes that every store implements, listed once: the base declares them
// with QUIL_MAPPER_STORE_READS(virtual, = 0) and QUIL_MAPPER_STORE_WRITES(virtual, = 0), and
// each mapper overrides the whole sets with QUIL_MAPPER_STORE_READS(, override) and
// QUIL_MAPPER_STORE_WRITES(, override).
#define QUIL_MAPPER_STORE_READS(PREFIX, SUFFIX)                                                                        \
  PREFIX bool ReadBoolean(std::string_view AFieldName, bool& AValue) SUFFIX;                                           \
  PREFIX bool ReadCurrency(std::string_view AFieldName, std::int64_t& AValue) SUFFIX;                                  \
  PREFIX bool ReadDateTime(std::string_view AFieldName, TDateTime& AValue) SUFFIX;                                     \
  PREFIX bool ReadFloat(std::string_view AFieldName, double& AValue) SUFFIX;                                           \
  PREFIX bool ReadInt64(std::string_view AFieldName, std::int64_t& AValue) SUFFIX;                                     \
  PREFIX bool ReadInteger(std::string_view AFieldName, std::int32_t& AValue) SUFFIX;                                   \
  PREFIX bool ReadString(std::string_view AFieldName, std::string& AValue) SUFFIX;                                     \
  PREFIX void ReadStream(std::string_view AFieldName, TStream& AValue) SUFFIX;                                         \
  PREFIX void ReadStrings(std::string_view AFieldName, TStringList& AValue) SUFFIX
#define QUIL_MAPPER_STORE_WRITES(PREFIX, SUFFIX)                                                                       \
  PREFIX void WriteBoolean(const TMappedProperty& AProperty, bool AValue) SUFFIX;                                      \
  PREFIX void WriteCurrency(const TMappedProperty& AProperty, std::int64_t AValue) SUFFIX;                             \
  PREFIX void WriteDateTime(const TMappedProperty& AProperty, TDateTime AValue) SUFFIX;                                \
  PREFIX void WriteEnum(const TMappedProperty& AProperty, const TTypeInfo& AType, std::int64_t AValue) SUFFIX;         \
  PREFIX void WriteFloat(const TMappedProperty& AProperty, double AValue) SUFFIX;                                      \
  PREFIX void WriteInt64(const TMappedProperty& AProperty, std::int64_t AValue) SUFFIX;                                \
  PREFIX void WriteInteger(const TMappedProperty& AProperty, std::int32_t AValue) SUFFIX;                              \
  PREFIX void WriteSet(const TMappedProperty& AProperty, const TObject& AOwner) SUFFIX;                                \
  PREFIX void WriteStream(const TMappedProperty& AProperty, TStream& AValue) SUFFIX;                                   \
  PREFIX void WriteString(const TMappedProperty& AProperty, std::string_view AValue) SUFFIX;                           \
  PREFIX void WriteStrings(const TMappedProperty& AProperty, const TStringList& AValue) SUFFIX

namespace quil {

class TQuilData;

// May replace a text read from the store by an equal shared instance.
using TStringInternEvent = std::function<void(std::string&)>;

class IObjectMapper {
public:
  static constexpr const char* GUID = "{57D8C5DC-5B16-40CA-8D92-E4F8DCBBB7DF}";
  virtual ~IObjectMapper() = default;
  virtual TObject* GetMappedObject() const = 0;
  virtual void SetMappedObject(TObject* AValue) = 0;
  virtual const TStringInternEvent& GetOnStringIntern() const = 0;
  virtual void SetOnStringIntern(TStringInternEvent AValue) = 0;
  [[nodiscard]] virtual bool ReadFromDatasource() = 0;
  [[nodiscard]] virtual bool UpdateDataSource() = 0;
  [[nodiscard]] virtual bool DeleteFromDataSource() = 0;
};

class TObjectMapper : public IObjectMapper {
public:
  TObjectMapper();
  ~TObjectMapper() override;
  TObjectMapper(const TObjectMapper&) = delete;
  TObjectMapper& operator=(const TObjectMapper&) = delete;

  TObject* GetMappedObject() const override { return FMappedObject; }
  // Discovers the class's mappings when it differs from the last one; a class without its own
  // ObjectMapping raises ENotSupportedException.
  void SetMappedObject(TObject* AValue) override;
  const TStringInternEvent& GetOnStringIntern() const override { return FOnStringIntern; }
  void SetOnStringIntern(TStringInternEvent AValue) override { FOnStringIntern = std::move(AValue); }

  // Each answers false after logging when anything fails.
  [[nodiscard]] bool ReadFromDatasource() override;
  [[nodiscard]] bool UpdateDataSource() override;
  [[nodiscard]] bool DeleteFromDataSource() override { return false; }

  const TMappedPropertyList& MappedProperties() const noexcept;
  std::string ClassAlias() const { return GetClassAlias(); }
  const TMappedProperty* FindProperty(std::string_view APropertyName, bool ASearchInAggregations) const;
  // The mapped object's update bracket, when it is a data item.
  void BeginUpdate();
  void EndUpdate();

  // The object with its mapped values for a log; moCrypted values never show.
  static std::string DescribeForLog(const TObject& AObject);

protected:
  // The read and write walks, raising what fails; nested objects and list items use these,
  // so that their errors end the whole walk.
  virtual bool DoRead();
  virtual void DoWrite();

  virtual std::unique_ptr<IMappedPropertyProvider> CreateMappedPropertyProvider() const;
  // A non-empty moSecret value was just written or read.
  virtual void SecretValueMoved() {}
  virtual std::string GetClassAlias() const;
  virtual const std::string& GetFieldName(const TMappedProperty& AProperty) const { return AProperty.FieldName(); }
  void CallSpecifyMappings();
  // The class of the mapped object whose mappings are in use; none where finding them failed.
  const TClassInfo* MappedClass() const noexcept { return FMappedObject ? FCurrentObjectClass : nullptr; }

  // Hooks around a list of mapped properties: the object's own (AAggregation none) or the
  // aggregated ones of AAggregation, whose owner is AOwner.
  virtual bool BeforeReadObject(const TMappedPropertyList& AList, TObject& AOwner, const TMappedProperty* AAggregation);
  virtual void AfterReadObject(const TMappedPropertyList& AList, TObject& AOwner, const TMappedProperty* AAggregation);
  virtual bool BeforeWriteObject(const TMappedPropertyList& AList, TObject& AOwner,
                                 const TMappedProperty* AAggregation);
  virtual void AfterWriteObject(const TMappedPropertyList& AList, TObject& AOwner, const TMappedProperty* AAggregation);
  virtual bool CanReadAggregation(const TMappedPropertyList& AList, TObject& AOwner,
                                  const TMappedProperty& AAggregation);
  virtual void AfterReadAggregation(const TMappedPropertyList& AList, TObject& AOwner,
                                    const TMappedProperty& AAggregation);

  // The store.
  QUIL_MAPPER_STORE_READS(virtual, = 0);
  // A text that is looked at, not kept (an identifier): AText shows it, in the store where the
  // store holds it in one piece, else in ABuffer. As ReadString unless the store can do better.
  virtual bool ReadText(std::string_view AFieldName, std::string& ABuffer, std::string_view& AText);
  virtual bool ReadSet(std::string_view AFieldName, std::string& AValue, const TTypeInfo& ASetType);
  // A text, held by the variant; an empty text when none was found.
  virtual bool ReadVariant(std::string_view AFieldName, TVariant& AValue);
  // Lists held by the property.
  virtual void ReadInterface(std::string_view AFieldName, const TMappedProperty& AProperty, TObject& AOwner);
  // A nested object: filled in place, or created and stored when the property holds none.
  virtual void ReadXml(std::string_view AFieldName, const TMappedProperty& AProperty, TObject& AOwner);
  QUIL_MAPPER_STORE_WRITES(virtual, = 0);
  virtual void WriteNull(const TMappedProperty& AProperty);
  // By the type of the value held; a type without a write of its own raises EMappingError.
  virtual void WriteVariant(const TMappedProperty& AProperty, const TVariant& AValue);
  virtual void WriteInterface(const TMappedProperty& AProperty, const TObject& AOwner);
  virtual void WriteXml(const TMappedProperty& AProperty, TObject* AValue);
  virtual void WriteAggregation(const TMappedProperty& AProperty, TObject& AOwner);

  bool ReadStringIntern(std::string_view AFieldName, std::string& AValue);
  // Each property of the list in turn, as ReadPropertyFromDataSource reads it.
  virtual void ReadProperties(const TMappedPropertyList& AList, TObject& AOwner);
  void ReadPropertyFromDataSource(const TMappedProperty& AProperty, TObject& AOwner);
  // What ReadPropertyFromDataSource logs of a property whose read failed.
  static void LogFailedRead(const std::exception& AError, const TMappedProperty& AProperty);
  void WritePropertyToDataSource(const TMappedProperty& AProperty, TObject& AOwner);
  void WritePropertyListToDataSource(const TMappedPropertyList& AList, TObject& AOwner,
                                     const TMappedProperty* AAggregation);
  // ASalt + AValue through the library; raises when encryption cannot run, so that a
  // moCrypted value never reaches the store in clear.
  std::string EncryptString(std::string_view ASalt, std::string_view AValue);
  // Raises when decryption cannot run: the stored text is never taken as the value.
  std::string DecryptString(std::string_view ASalt, std::string_view AValue);
  // A text read for AProperty made what the property stores: decrypted where it is crypted, and
  // a secret noted as taken from the source.
  void TakeStringValue(const TMappedProperty& AProperty, std::string& AValue);
  // The encryption library in use: the mapper's own, or the one of the mapper it works for, so
  // that the mappers of one walk load it once.
  TKeyholdLibrary& Keyhold() noexcept { return FKeyholdOwner ? FKeyholdOwner->Keyhold() : FKeyhold; }
  void UseKeyholdOf(TObjectMapper& AOwner) noexcept { FKeyholdOwner = &AOwner; }

private:
  TObject* FMappedObject = nullptr;
  const TClassInfo* FMappedObjectClass = nullptr;
  // the mapped object as a data item, or none; found once per class, not per object
  TQuilData* FMappedData = nullptr;
  bool FMappedClassIsData = false;
  const TClassInfo* FCurrentObjectClass = nullptr;
  // The classes this mapper met lately with their mappings: the items of one list take
  // turns between a few classes.
  struct TKnownClass {
    const TClassInfo* Class;
    std::shared_ptr<const TMappedPropertyList> Properties;
    bool IsData;
  };
  std::vector<TKnownClass> FKnownClasses;
  TStringInternEvent FOnStringIntern;
  std::shared_ptr<const TMappedPropertyList> FMappedProperties;
  // the mappings in use: FMappedProperties', or those a known class keeps
  const TMappedPropertyList* FMappedList = nullptr;
  std::unique_ptr<IMappedPropertyProvider> FMappedPropertyProvider;
  TKeyholdLibrary FKeyhold;
  TObjectMapper* FKeyholdOwner = nullptr;
};

} // namespace quil
