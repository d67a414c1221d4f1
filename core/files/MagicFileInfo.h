#pragma once
// Tells a file's MIME type and extension by trying the registered signatures, the longer
// (more specific) first.

#include "core/files/FileSignature.h"

#include <string>
#include <vector>

namespace quil {

class TMagicFileInfo {
public:
  TMagicFileInfo() = delete;

  // Kept sorted: more magic bytes first, of equal counts the larger offset first, and of
  // equal both in the order of registration. A class registered twice stays in once.
  static void RegisterSignature(TFileSignatureClass ASignature);
  // The first signature that matches gives the answer; without one it is
  // "application/octet-stream" with no extension. The stream is left after the bytes that
  // the last signature tried read.
  static TMimeInfo MimeInfo(TStream* AStream);
  // Raises EFOpenError when the file cannot be opened.
  static TMimeInfo MimeInfo(const std::string& AFileName);
  // The signatures in the order they are tried.
  static std::vector<TFileSignatureClass> Signatures();
};

} // namespace quil
