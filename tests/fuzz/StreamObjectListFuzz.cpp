// Lists and keyed tables of objects loaded from arbitrary bytes: a load ends with the whole
// list or an error that leaves the caller's list as it was.
#include "tests/fuzz/StreamFuzzSupport.h"

#include "agentruntime/streams/StreamObjectList.cpp"
#include "agentruntime/streams/StreamReadWriteFunctions.cpp"

#include <cstdlib>

using namespace quil;

namespace {

// Offers one input stream to a list loader and then to a keyed table loader, which override only
// how a single item is read. Each creates the item first with SetCreatedObject and then fills it
// through FObject. If a load throws, the target must hold as many items as before.
struct TItem {
  std::string Name;
  int32_t Size = 0;
  bool Flag = false;
  std::unique_ptr<TMemoryStream> Data;
};

// Versions from 2 on carry a stream field.
class TItemList : public TStreamObjectList<TItem> {
public:
  using TStreamObjectList::TStreamObjectList;

protected:
  void WriteCurrentObject() override {}
  void ReadCurrentObject() override {
    SetCreatedObject(std::make_unique<TItem>());
    FObject->Name = ReadString();
    FObject->Size = ReadInteger();
    FObject->Flag = ReadBool();
    // Version 2 reads the stream field with a false flag, version 3 and later with true; an
    // unversioned list has no such field.
    if (GetIsVersionedStream() && GetCurrentVersion() >= 2) {
      FObject->Data = std::make_unique<TMemoryStream>();
      ReadStream(*FObject->Data, GetCurrentVersion() >= 3);
    }
  }
};

class TItemTable : public TStreamObjectHash<TItem> {
public:
  using TStreamObjectHash::TStreamObjectHash;

protected:
  void WriteCurrentObject() override {}
  void ReadCurrentObject() override {
    SetCreatedObject(std::make_unique<TItem>());
    // The text goes into the key, so the item's Name stays empty in a table.
    FKeyField = ReadString();
    FObject->Size = ReadInteger();
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize > 256 * 1024)
    return 0;
  TPointerStream input(AData, static_cast<std::int64_t>(ASize));
  {
    std::vector<std::unique_ptr<TItem>> list;
    // One item is there beforehand, so a failed load that cleared or extended the list shows as a
    // size other than 1.
    list.push_back(std::make_unique<TItem>());
    TItemList loader(&list);
    try {
      if (loader.LoadFromStream(&input, true))
        loader.LoadList();
    } catch (const Exception&) {
      if (list.size() != 1)
        std::abort();
    }
  }
  {
    TObjectHash<TItem> table(true, false);
    TItemTable loader(&table);
    try {
      if (loader.LoadFromStream(&input, true))
        loader.LoadList();
    } catch (const Exception&) {
      if (table.GetItemCount() != 0)
        std::abort();
    }
  }
  return 0;
}
