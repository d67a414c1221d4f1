#pragma once
// Objects, lists of objects and keyed tables of objects in a stream of typed fields. A
// subclass says how one object is written and read; these classes handle the stream, the
// version header, the counts, and loading and saving.
//
// Layouts: an object is the version header and its fields; a list the version header, a
// Cardinal count and each entry's fields; a table a Cardinal count at the very start and
// each entry's fields (the key among them). The version header is a text field holding
// StreamObjectVersionGuid and a Cardinal version.

#include "agentruntime/streams/StreamReadWriteFunctions.h"
#include "core/logging/UlvexLogger.h"
#include "core/text/BasicHash.h"
#include "platform/rtl/Classes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quil {

inline constexpr std::string_view StreamObjectVersionGuid = "{1495ED4B-7539-4A58-8058-3CB139AA9A64}";

// The stream, its header and the field operations on it.
class TStreamObjectBase {
public:
  // In file mode the stream is a new private temporary file, removed again with the object.
  explicit TStreamObjectBase(bool AUseFileStream = false);
  virtual ~TStreamObjectBase();
  TStreamObjectBase(const TStreamObjectBase&) = delete;
  TStreamObjectBase& operator=(const TStreamObjectBase&) = delete;

  bool GetUseFileStream() const noexcept { return FUseFileStream; }
  TStream& GetMainStream() noexcept { return *FMainStream; }
  // The main stream, rewound.
  TStream& GetStream();
  uint32_t GetVersion() const noexcept { return FVersion; }
  void SetVersion(uint32_t AValue) noexcept { FVersion = AValue; }
  uint32_t GetCurrentVersion() const noexcept { return FCurrentVersion; }
  bool GetIsVersionedStream() const noexcept { return FIsVersionedStream; }

  // The field writers on the main stream.
  template <typename T>
  void AddField(const T& AValue) {
    quil::AddField(AValue, *FMainStream);
  }
  void AddField(TStream& AValue, bool ACompress) { quil::AddField(AValue, *FMainStream, ACompress); }
  // Appends the whole of AStream at the end of the main stream.
  void AddStream(TStream& AStream);

  bool ReadBool() { return quil::ReadBool(*FMainStream); }
  uint8_t ReadByte() { return quil::ReadByte(*FMainStream); }
  uint32_t ReadCardinal() { return quil::ReadCardinal(*FMainStream); }
  int32_t ReadInteger() { return quil::ReadInteger(*FMainStream); }
  int64_t ReadInt64() { return quil::ReadInt64(*FMainStream); }
  double ReadFloat() { return quil::ReadFloat(*FMainStream); }
  std::string ReadString() { return quil::ReadString(*FMainStream); }
  bool ReadStrings(TStringList& AStrings) { return quil::ReadStrings(*FMainStream, AStrings); }
  void ReadStream(TStream& AStream, bool AUncompress) { quil::ReadStream(*FMainStream, AStream, AUncompress); }

  // Memory mode only: the whole main stream compressed or decompressed in place.
  void CompressStream();
  void UnCompressStream();

  // False for a null or empty source; else the main stream holds the whole source, rewound.
  [[nodiscard]] bool LoadStream(TStream* AStream, bool AResetSourcePos);
  [[nodiscard]] bool LoadFromStream(TStream* AStream, bool AResetSourcePos);
  // The whole main stream into AStream, which ends rewound.
  void SaveToStream(TStream& AStream);
  [[nodiscard]] bool LoadFromFile(const std::string& AFileName);
  [[nodiscard]] bool SaveToFile(const std::string& AFileName);

protected:
  // The version header at the start of an emptied memory stream, or at a file stream's
  // current position.
  void WriteVersionHeader();
  // Reads the header when there is one; else the stream is read from position 0.
  void CheckVersion();
  // Whether ACount entries could still follow: each takes at least one byte.
  void CheckEntryCount(uint32_t ACount);

private:
  void OpenFileStream(uint16_t AMode);

  std::string FFsFile;
  bool FUseFileStream;
  std::unique_ptr<TStream> FMainStream;
  uint32_t FVersion = 0;
  uint32_t FCurrentVersion = 0;
  bool FIsVersionedStream = false;
};

// One object of type T.
template <typename T>
class TStreamObject : public TStreamObjectBase {
public:
  using TStreamObjectBase::TStreamObjectBase;

  T* GetCurrentObject() const noexcept { return FObject; }

  virtual void SaveObject(T* AObject) {
    FObject = AObject;
    WriteVersionHeader();
    WriteCurrentObject();
  }
  // Reads into AObject; with null, the object ReadCurrentObject creates is kept and handed out
  // by TakeCreatedObject.
  virtual void LoadObject(T* AObject) {
    FObject = AObject;
    FCreated.reset();
    CheckVersion();
    ReadCurrentObject();
  }
  std::unique_ptr<T> TakeCreatedObject() { return std::move(FCreated); }

protected:
  // Writes FObject's fields to the main stream.
  virtual void WriteCurrentObject() = 0;
  // Reads the fields into FObject; when FObject is null, creates the object with
  // SetCreatedObject first.
  virtual void ReadCurrentObject() = 0;

  void SetCreatedObject(std::unique_ptr<T> AObject) {
    FCreated = std::move(AObject);
    FObject = FCreated.get();
  }

  T* FObject = nullptr;
  std::unique_ptr<T> FCreated;
};

// A list of objects, owned by the caller's vector.
template <typename T>
class TStreamObjectList : public TStreamObject<T> {
public:
  using TList = std::vector<std::unique_ptr<T>>;

  explicit TStreamObjectList(TList* AList) : TStreamObject<T>(false), FList(AList) {}

  int GetItemIndex() const noexcept { return FIndex; }

  virtual void SaveList() {
    auto trace = UlvexLogger()->TrackMethod(this, "SaveList");
    this->WriteVersionHeader();
    WriteEntryCount();
    for (std::size_t i = 0; i < FList->size(); ++i) {
      FIndex = static_cast<int>(i);
      this->FObject = (*FList)[i].get();
      this->WriteCurrentObject();
    }
  }

  // The list gets the entries only once all of them were read.
  virtual void LoadList() {
    auto trace = UlvexLogger()->TrackMethod(this, "LoadList");
    this->CheckVersion();
    const uint32_t count = ReadEntryCount();
    this->CheckEntryCount(count);
    TList entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      FIndex = static_cast<int>(i);
      this->FObject = nullptr;
      this->FCreated.reset();
      this->ReadCurrentObject();
      entries.push_back(this->FCreated ? std::move(this->FCreated) : std::unique_ptr<T>());
    }
    *FList = std::move(entries);
  }

protected:
  virtual void WriteEntryCount() { this->AddField(static_cast<uint32_t>(FList->size())); }
  virtual uint32_t ReadEntryCount() { return this->ReadCardinal(); }

  TList* FList; // not owned
  int FIndex = 0;
};

// A keyed table of objects. The table should own its objects: loaded ones are handed to it.
template <typename T>
class TStreamObjectHash : public TStreamObjectList<T> {
public:
  explicit TStreamObjectHash(TObjectHash<T>* AHash) : TStreamObjectList<T>(nullptr), FHash(AHash) {}

  void SaveList() override {
    auto trace = UlvexLogger()->TrackMethod(this, "SaveList");
    this->GetMainStream().SetSize(0);
    WriteEntryCount();
    FHash->Restart();
    while (FHash->Next()) {
      this->FObject = FHash->GetItems(FHash->GetCurrentKey());
      this->WriteCurrentObject();
    }
  }

  // The table gets the entries only once all of them were read.
  void LoadList() override {
    auto trace = UlvexLogger()->TrackMethod(this, "LoadList");
    const uint32_t count = ReadEntryCount();
    this->CheckEntryCount(count);
    std::vector<std::pair<std::string, std::unique_ptr<T>>> entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      this->FIndex = static_cast<int>(i);
      this->FObject = nullptr;
      this->FCreated.reset();
      FKeyField.clear();
      this->ReadCurrentObject();
      entries.emplace_back(FKeyField, std::move(this->FCreated));
    }
    for (auto& [key, object] : entries)
      FHash->SetItems(key, object.release());
  }

  // The key at the table's iteration position while saving.
  std::string CurrentKey() const { return FHash->GetCurrentKey(); }

protected:
  void WriteEntryCount() override {
    this->GetMainStream().SetPosition(0);
    this->AddField(static_cast<uint32_t>(FHash->GetItemCount()));
  }
  uint32_t ReadEntryCount() override {
    this->GetMainStream().SetPosition(0);
    return this->ReadCardinal();
  }

  TObjectHash<T>* FHash; // not owned
  std::string FKeyField; // set by ReadCurrentObject
};

} // namespace quil
