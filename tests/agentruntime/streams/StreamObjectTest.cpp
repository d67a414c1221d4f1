/*
 * Checks the objects that save and load entries through a stream: single ones, lists and hashes,
 * in memory and in files. The base classes handle the stream, the version header and the item
 * count, and call WriteCurrentObject or ReadCurrentObject for the fields of one entry. The small
 * streamer template here supplies these two for all three kinds. Saving and loading must agree on
 * the order of the fields, as nothing in the stream names them.
 */
#include "agentruntime/streams/StreamObjectList.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace quil {
namespace {

struct TEntry {
  int32_t Number = 0;
  std::string Name;
};

// Builds the expected header: the GUID as a counted text and then the version, 46 bytes in all, of
// which 4 are the count and 4 the version.
std::string HeaderBytes(uint32_t AVersion) {
  TMemoryStream stream;
  AddField(StreamObjectVersionGuid, stream);
  AddField(AVersion, stream);
  return std::string(stream.Bytes());
}

// The base is a template parameter, so its members are found only through this->.
template <typename TBase>
class TEntryStreamer : public TBase {
public:
  using TBase::TBase;

protected:
  void WriteCurrentObject() override {
    this->AddField(this->FObject->Number);
    this->AddField(this->FObject->Name);
  }
  void ReadCurrentObject() override {
    // Without a target from the caller an entry is created here; otherwise the caller's own entry
    // is filled.
    if (this->FObject == nullptr)
      this->SetCreatedObject(std::make_unique<TEntry>());
    this->FObject->Number = this->ReadInteger();
    this->FObject->Name = this->ReadString();
  }
};

using TEntryObject = TEntryStreamer<TStreamObject<TEntry>>;
using TEntryList = TEntryStreamer<TStreamObjectList<TEntry>>;

class TEntryHash : public TEntryStreamer<TStreamObjectHash<TEntry>> {
public:
  using TEntryStreamer::TEntryStreamer;

protected:
  void ReadCurrentObject() override {
    TEntryStreamer::ReadCurrentObject();
    // The key is not stored separately. It has to be taken from the entry just read, so this must
    // follow the inherited read.
    FKeyField = FObject->Name;
  }
};

TEST(StreamObjectTest, ObjectStreamStartsWithTheVersionHeader) {
  TEntryObject writer(false);
  writer.SetVersion(3);
  TEntry entry{5, "five"};
  writer.SaveObject(&entry);
  writer.SaveObject(&entry); // a memory stream starts afresh
  const std::string bytes(static_cast<TMemoryStream&>(writer.GetStream()).Bytes());
  EXPECT_EQ(bytes.substr(0, 46), HeaderBytes(3));
  // After the header come 4 bytes for the number and 8 for the name, its count and "five". A
  // second copy would show here if saving appended.
  EXPECT_EQ(bytes.size(), 46u + 4 + 8);

  TEntryObject reader(false);
  ASSERT_TRUE(reader.LoadFromStream(&writer.GetStream(), true));
  TEntry back;
  reader.LoadObject(&back);
  EXPECT_TRUE(reader.GetIsVersionedStream());
  EXPECT_EQ(reader.GetCurrentVersion(), 3u);
  EXPECT_EQ(back.Number, 5);
  EXPECT_EQ(back.Name, "five");
}

TEST(StreamObjectTest, UnversionedStreamsAreReadFromTheStart) {
  // Short: never taken as versioned. Long: its first text is no version GUID.
  for (const std::string& name : {std::string("ab"), std::string(60, 'n')}) {
    // With the short name the stream has 10 bytes, less than a header. With the long one it has
    // 68, so there the content has to decide.
    TMemoryStream data;
    AddField(int32_t{9}, data);
    AddField(name, data);
    TEntryObject reader(false);
    ASSERT_TRUE(reader.LoadStream(&data, false));
    // Null makes the reader create the entry, and TakeCreatedObject then hands it over to the
    // test.
    reader.LoadObject(nullptr);
    std::unique_ptr<TEntry> entry = reader.TakeCreatedObject();
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(reader.GetIsVersionedStream());
    EXPECT_EQ(entry->Number, 9);
    EXPECT_EQ(entry->Name, name);
  }
  TEntryObject reader(false);
  TMemoryStream empty;
  EXPECT_FALSE(reader.LoadStream(&empty, false));
  EXPECT_FALSE(reader.LoadStream(nullptr, false));
}

TEST(StreamObjectTest, ListsRoundTripAndRefuseACorruptCount) {
  std::vector<std::unique_ptr<TEntry>> list;
  list.push_back(std::make_unique<TEntry>(TEntry{1, "a"}));
  list.push_back(std::make_unique<TEntry>(TEntry{2, "b"}));
  list.push_back(std::make_unique<TEntry>(TEntry{3, "c"}));
  TEntryList writer(&list);
  writer.SaveList();
  const std::string bytes(static_cast<TMemoryStream&>(writer.GetStream()).Bytes());
  // The count of entries follows the 46 header bytes.
  EXPECT_EQ(bytes.substr(0, 50), HeaderBytes(0) + std::string("\x03\x00\x00\x00", 4));

  std::vector<std::unique_ptr<TEntry>> back;
  TEntryList reader(&back);
  ASSERT_TRUE(reader.LoadFromStream(&writer.GetStream(), false));
  reader.LoadList();
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[2]->Number, 3);
  EXPECT_EQ(back[1]->Name, "b");

  // A count far beyond the data, and a list cut short: the target list stays as it was.
  for (const std::string& corrupt :
       {HeaderBytes(0) + std::string("\xFF\xFF\xFF\x0F", 4), bytes.substr(0, bytes.size() - 3)}) {
    TMemoryStream stream;
    stream.WriteBuffer(corrupt);
    TEntryList bad(&back);
    ASSERT_TRUE(bad.LoadStream(&stream, true));
    // The first count claims 268435455 entries with no data behind it. In the second stream two
    // entries are whole and the third breaks off inside the count of its name, so entries already
    // read must be dropped as well.
    EXPECT_THROW(bad.LoadList(), EReadError);
    EXPECT_EQ(back.size(), 3u);
  }
}

TEST(StreamObjectTest, HashStartsWithItsCount) {
  TObjectHash<TEntry> hash(true, false);
  hash.SetItems("a", new TEntry{1, "a"});
  hash.SetItems("b", new TEntry{2, "b"});
  TEntryHash writer(&hash);
  writer.SaveList();
  const std::string bytes(static_cast<TMemoryStream&>(writer.GetStream()).Bytes());
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\x00\x00\x00", 4));
  // A hash has no version header. Each entry takes 9 bytes: number, name count and one letter.
  EXPECT_EQ(bytes.size(), 4u + 2 * (4 + 4 + 1));

  TObjectHash<TEntry> back(true, false);
  TEntryHash reader(&back);
  ASSERT_TRUE(reader.LoadFromStream(&writer.GetStream(), false));
  reader.LoadList();
  ASSERT_EQ(back.GetItemCount(), 2);
  // Found under "B" although stored as "b": this hash ignores letter case.
  EXPECT_EQ(back.GetItems("B")->Number, 2);
}

TEST(StreamObjectTest, CompressionInPlace) {
  std::vector<std::unique_ptr<TEntry>> list;
  for (int i = 0; i < 200; ++i)
    list.push_back(std::make_unique<TEntry>(TEntry{i, "entry"}));
  TEntryList writer(&list);
  writer.SaveList();
  const int64_t plain = writer.GetMainStream().GetSize();
  writer.CompressStream();
  EXPECT_LT(writer.GetMainStream().GetSize(), plain);
  writer.UnCompressStream();
  EXPECT_EQ(writer.GetMainStream().GetSize(), plain);

  std::vector<std::unique_ptr<TEntry>> none;
  TEntryList empty(&none);
  // Unpacking an empty stream must be harmless and leave it empty.
  empty.UnCompressStream();
  EXPECT_EQ(empty.GetMainStream().GetSize(), 0);
}

TEST(StreamObjectTest, FilesInBothModes) {
  test::TempDir dir;
  const std::string file = (dir / "entry.dat").string();
  TEntry entry{42, "answer"};
  std::string tempFile;
  {
    TEntryObject writer(true);
    writer.SaveObject(&entry);
    ASSERT_TRUE(writer.SaveToFile(file));
    writer.AddField(int32_t{1}); // the file stream still works after saving
  }
  // The one file is read in both modes, whichever mode wrote it.
  for (bool fileMode : {false, true}) {
    TEntryObject reader(fileMode);
    ASSERT_TRUE(reader.LoadFromFile(file)) << fileMode;
    TEntry back;
    reader.LoadObject(&back);
    EXPECT_EQ(back.Number, 42);
    EXPECT_EQ(back.Name, "answer");
    EXPECT_FALSE(reader.LoadFromFile((dir / "missing").string()));
  }
  TEntryObject writer(false);
  writer.SaveObject(&entry);
  // Missing folders are not created; saving reports failure through its result.
  EXPECT_FALSE(writer.SaveToFile((dir / "no" / "such" / "folder" / "x").string()));
}

} // namespace
} // namespace quil
