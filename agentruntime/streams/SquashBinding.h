#pragma once
// The Squash library beside this one, bound by export name on first use.

#include "compression/squash/Squash.h"
#include "platform/rtl/Classes.h"

#include <string>

namespace quil::squash {

// The exports the agent's modules call, all bound at once. Failure is empty when the library and
// every export were found; otherwise it says why, and the pointers are not to be used.
struct TSquashExports {
  decltype(&::CompressDir) CompressDir = nullptr;
  decltype(&::CompressDirWCallBack) CompressDirWCallBack = nullptr;
  decltype(&::StoreDir) StoreDir = nullptr;
  decltype(&::StoreDirWCallback) StoreDirWCallback = nullptr;
  decltype(&::CompressFile) CompressFile = nullptr;
  decltype(&::CompressFileWCallback) CompressFileWCallback = nullptr;
  decltype(&::ExtractFile) ExtractFile = nullptr;
  decltype(&::ExtractFileWCallBack) ExtractFileWCallBack = nullptr;
  decltype(&::ZipStream) ZipStream = nullptr;
  decltype(&::UnZipStream) UnZipStream = nullptr;
  decltype(&::SquashLastError) LastError = nullptr;
  std::string Failure;
};

// Loaded once per process and kept for its life.
const TSquashExports& SquashExports();

// Squash's ZipStream / UnZipStream on a stream; a failure raises EStreamError with Squash's
// reason, the stream keeping its content.
void ZipStream(TStream& AStream);
void UnZipStream(TStream& AStream);

} // namespace quil::squash
