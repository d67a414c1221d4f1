/*
 * Keeps the plug-in's private copy of its current repository.
 */
#include "repositories/repomesh/RepoPlugin.h"

namespace quil {

void TCustomDistribFileRepoClientPlugin::SetCurrentFileRepo(const TDistribFileRepo& AFileRepo) {
  auto copy = AFileRepo.Clone();
  // Replacing the copy destroys the former one, so pointers from GetCurrentFileRepo end here.
  FCurrentFileRepo.reset(static_cast<TDistribFileRepo*>(copy.release()));
}

TDistribFileRepoConfig* TCustomDistribFileRepoClientPlugin::GetClientConfig() const {
  return FCurrentFileRepo ? FCurrentFileRepo->GetClientConfiguration() : nullptr;
}

} // namespace quil
