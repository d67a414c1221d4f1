#include "agentruntime/streams/SquashBinding.h"

#include "compression/squash/Squash.h"
#include "platform/Posix.h"
#include "platform/rtl/SysUtils.h"
#include "platform/windows/DynamicLibrary.h"

#include <filesystem>
#include <fmt/format.h>

namespace quil::squash {

namespace {

struct TSquashApi {
  TDynamicLibrary Library;
  int (*Zip)(SquashStream*) = nullptr;
  int (*UnZip)(SquashStream*) = nullptr;
  const char* (*LastError)() = nullptr;
  std::string Failure;
};

// Squash lies beside this library in the agent folder.
const TSquashApi& Api() {
  static const TSquashApi* api = [] {
    auto* result = new TSquashApi();
    const std::filesystem::path self = platform::ModulePathOf(reinterpret_cast<const void*>(&Api));
    if (self.empty()) {
      result->Failure = "the folder of the agent runtime library is unknown";
      return result;
    }
    const std::filesystem::path file = self.parent_path() / "libSquash.so";
    if (!result->Library.Load(file)) {
      result->Failure = result->Library.ErrorText();
      return result;
    }
    result->Zip = result->Library.GetProc<int (*)(SquashStream*)>("ZipStream");
    result->UnZip = result->Library.GetProc<int (*)(SquashStream*)>("UnZipStream");
    result->LastError = result->Library.GetProc<const char* (*)()>("SquashLastError");
    if (result->Zip == nullptr || result->UnZip == nullptr || result->LastError == nullptr)
      result->Failure = result->Library.ErrorText();
    return result;
  }();
  return *api;
}

// The callbacks Squash reads and writes the stream through. No exception crosses them.
int64_t StreamRead(void* AContext, void* ABuffer, int64_t ACount) {
  try {
    return static_cast<TStream*>(AContext)->Read(ABuffer, ACount);
  } catch (...) {
    return -1;
  }
}
int64_t StreamWrite(void* AContext, const void* ABuffer, int64_t ACount) {
  try {
    return static_cast<TStream*>(AContext)->Write(ABuffer, ACount);
  } catch (...) {
    return -1;
  }
}
int64_t StreamSeek(void* AContext, int64_t AOffset, int AOrigin) {
  try {
    return static_cast<TStream*>(AContext)->Seek(AOffset, static_cast<TSeekOrigin>(AOrigin));
  } catch (...) {
    return -1;
  }
}
int StreamSetSize(void* AContext, int64_t ASize) {
  try {
    static_cast<TStream*>(AContext)->SetSize(ASize);
    return 0;
  } catch (...) {
    return -1;
  }
}
void* StreamMemory(void* AContext) {
  auto* memory = dynamic_cast<TMemoryStream*>(static_cast<TStream*>(AContext));
  return memory != nullptr ? memory->Memory() : nullptr;
}

void Run(int (*TSquashApi::*AFunction)(SquashStream*), const char* AName, TStream& AStream) {
  const TSquashApi& api = Api();
  if (!api.Failure.empty())
    throw EStreamError(fmt::format("Stream compression is not available: {}", api.Failure));
  SquashStream stream{&AStream, &StreamRead, &StreamWrite, &StreamSeek, &StreamSetSize,
                      dynamic_cast<TMemoryStream*>(&AStream) != nullptr ? &StreamMemory : nullptr};
  const int result = (api.*AFunction)(&stream);
  if (result != 0)
    throw EStreamError(fmt::format("{} failed: {}", AName, api.LastError()));
}

} // namespace

void ZipStream(TStream& AStream) {
  Run(&TSquashApi::Zip, "ZipStream", AStream);
}

void UnZipStream(TStream& AStream) {
  Run(&TSquashApi::UnZip, "UnZipStream", AStream);
}

} // namespace quil::squash
