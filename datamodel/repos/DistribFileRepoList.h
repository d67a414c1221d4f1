#pragma once
// The repository list as a document: the root "TDistribFileRepoList" holds one node per
// repository, written and read by the object mapper (passwords encrypted). Agents keep it as
// "RepoMesh.xml" in the program folder.

#include <string>
#include <string_view>

#include "core/serialization/Serializers.h"
#include "datamodel/repos/DistribFileRepo.h"
#include "platform/AgentNames.h"

namespace quil {

using TDistribFileRepoList = TObjectList<TDistribFileRepo>;

inline constexpr std::string_view CDistribFileRepoListFileName = kRepoListFileName;
inline constexpr std::string_view CDistribFileRepoListNode = "TDistribFileRepoList";

// Raises EMappingError when a repository cannot be written (so that no file is written with a
// repository missing or a password in clear).
void WriteDistribFileRepoList(const TDistribFileRepoList& AList, TSerializer& ASerializer);
// Replaces the file as a whole, or leaves it as it was when writing fails.
void SaveDistribFileRepoList(const TDistribFileRepoList& AList, const std::string& AFileName);

// Appends the repositories of the document, each with its edit state reset. A repository that
// cannot be read is logged and skipped; without the root node nothing is added.
void ReadDistribFileRepoList(TSerializer& ASerializer, TDistribFileRepoList& AList);
void LoadDistribFileRepoList(const std::string& AFileName, TDistribFileRepoList& AList);

} // namespace quil
