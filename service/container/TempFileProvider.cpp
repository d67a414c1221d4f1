/*
 * Hands both requests to the free functions; without quil:: each method would call itself.
 */
#include "service/container/TempFileProvider.h"

#include "core/osutils/TempFile.h"

namespace quil {

std::string TTempFileProvider::GetTempDir() {
  return quil::GetTempDir();
}

std::string TTempFileProvider::GetTempFilename() {
  return quil::GetTempFilename();
}

} // namespace quil
