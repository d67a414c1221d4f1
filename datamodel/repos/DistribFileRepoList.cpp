#include "datamodel/repos/DistribFileRepoList.h"

#include <memory>

#include "core/data/QuilExceptions.h"
#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"

namespace quil {

void WriteDistribFileRepoList(const TDistribFileRepoList& AList, TSerializer& ASerializer) {
  auto LTrack = UlvexLogger()->TrackMethod("WriteDistribFileRepoList");
  ASerializer.BeginObjectWrite(CDistribFileRepoListNode);
  for (TDistribFileRepo* LRepo : AList)
    if (!TSerializerObjectMapper::WriteToSerializer(*LRepo, ASerializer))
      throw EMappingError("Could not write file repository " + LRepo->GetID());
  ASerializer.EndObjectWrite(CDistribFileRepoListNode);
}

void SaveDistribFileRepoList(const TDistribFileRepoList& AList, const std::string& AFileName) {
  TXmlSerializer LSerializer;
  WriteDistribFileRepoList(AList, LSerializer);
  LSerializer.SaveToFile(AFileName);
}

void ReadDistribFileRepoList(TSerializer& ASerializer, TDistribFileRepoList& AList) {
  auto LTrack = UlvexLogger()->TrackMethod("ReadDistribFileRepoList");
  if (ASerializer.BeginObjectRead() != CDistribFileRepoListNode) return;
  auto LIterator = ASerializer.GetIterator({});
  while (LIterator->MoveNext()) {
    ASerializer.PrepareForIterator(*LIterator);
    auto LRepo = std::make_unique<TDistribFileRepo>();
    const bool LRead = TSerializerObjectMapper::ReadFromSerializer(*LRepo, ASerializer);
    if (ASerializer.GetPreparedForIterator()) {
      ASerializer.SetPreparedForIterator(false);
      ASerializer.EndObjectRead({});
    }
    if (!LRead) {
      UlvexLogger()->LogError("File repository skipped: failed while reading from serializer");
      continue;
    }
    LRepo->ResetAction();
    AList.Add(std::move(LRepo));
  }
  ASerializer.EndObjectRead(CDistribFileRepoListNode);
}

void LoadDistribFileRepoList(const std::string& AFileName, TDistribFileRepoList& AList) {
  TXmlSerializer LSerializer;
  LSerializer.LoadFromFile(AFileName);
  ReadDistribFileRepoList(LSerializer, AList);
}

} // namespace quil
