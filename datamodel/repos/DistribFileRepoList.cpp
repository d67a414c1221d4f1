/*
 * Turns a list of repositories into one serialized document and back. The two file functions wrap
 * an XML serializer around the serializer-based pair, which does the work through the object
 * mapper. Writing is all or nothing, while reading drops single repositories and keeps the rest.
 */
#include "datamodel/repos/DistribFileRepoList.h"

#include <memory>

#include "core/data/QuilExceptions.h"
#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"

namespace quil {

void WriteDistribFileRepoList(const TDistribFileRepoList& AList, TSerializer& ASerializer) {
  auto track = UlvexLogger()->TrackMethod("WriteDistribFileRepoList");
  ASerializer.BeginObjectWrite(CDistribFileRepoListNode);
  for (TDistribFileRepo* repo : AList)
    if (!TSerializerObjectMapper::WriteToSerializer(*repo, ASerializer))
      throw EMappingError("Could not write file repository " + repo->GetID());
  ASerializer.EndObjectWrite(CDistribFileRepoListNode);
}

void SaveDistribFileRepoList(const TDistribFileRepoList& AList, const std::string& AFileName) {
  TXmlSerializer serializer;
  // The document is complete before the file is touched: an EMappingError thrown here skips
  // SaveToFile.
  WriteDistribFileRepoList(AList, serializer);
  serializer.SaveToFile(AFileName);
}

void ReadDistribFileRepoList(TSerializer& ASerializer, TDistribFileRepoList& AList) {
  auto track = UlvexLogger()->TrackMethod("ReadDistribFileRepoList");
  if (ASerializer.BeginObjectRead() != CDistribFileRepoListNode)
    return;
  // one mapper for all repositories, which loads the encryption library once
  const TSerializerObjectMapper::TReadScope mappers(ASerializer);
  auto iterator = ASerializer.GetIterator({});
  while (iterator->MoveNext()) {
    ASerializer.PrepareForIterator(*iterator);
    auto repo = std::make_unique<TDistribFileRepo>();
    const bool read = TSerializerObjectMapper::ReadFromSerializer(*repo, ASerializer);
    // If the prepared flag is still set after the read, the element is closed here. This comes
    // before the result is checked, so a skipped repository gets the same cleanup as a good one
    // and the iterator can go on.
    if (ASerializer.GetPreparedForIterator()) {
      ASerializer.SetPreparedForIterator(false);
      ASerializer.EndObjectRead({});
    }
    if (!read) {
      UlvexLogger()->LogError("File repository skipped: failed while reading from serializer");
      continue;
    }
    // Runs after the mapper has filled the fields, so that edit state left by the reading is
    // cleared too.
    repo->ResetAction();
    AList.Add(std::move(repo));
  }
  ASerializer.EndObjectRead(CDistribFileRepoListNode);
}

void LoadDistribFileRepoList(const std::string& AFileName, TDistribFileRepoList& AList) {
  TXmlSerializer serializer;
  serializer.LoadFromFile(AFileName);
  ReadDistribFileRepoList(serializer, AList);
}

} // namespace quil
