#include "repositories/repomesh/RepoPlugin.h"

namespace quil {

void TCustomDistribFileRepoClientPlugin::SetCurrentFileRepo(const TDistribFileRepo& AFileRepo) {
  auto LCopy = AFileRepo.Clone();
  FCurrentFileRepo.reset(static_cast<TDistribFileRepo*>(LCopy.release()));
}

TDistribFileRepoConfig* TCustomDistribFileRepoClientPlugin::GetClientConfig() const {
  return FCurrentFileRepo ? FCurrentFileRepo->GetClientConfiguration() : nullptr;
}

} // namespace quil
