/*
 * Loads the Squash library on first use and runs its stream compression on the program's own
 * stream objects. Both stream functions go through one runner, which first makes sure that the
 * binding succeeded, then wraps the stream in a table of callbacks and turns a nonzero result into
 * an exception. The callbacks translate the other way, from exceptions to -1. The binding, or the
 * reason it failed, is shared by the whole process.
 */
#include "agentruntime/streams/SquashBinding.h"

#include "compression/squash/Squash.h"
#include "platform/Posix.h"
#include "platform/rtl/SysUtils.h"
#include "platform/windows/DynamicLibrary.h"

#include <filesystem>
#include <fmt/format.h>

namespace quil::squash {

namespace {

// Keeps only the first failure's text; later names are still looked up but cannot replace the
// reason. AProc's type comes from the field passed in while AName alone chooses the export, so the
// two have to be kept matching by hand.
template <typename TProc>
void Bind(TDynamicLibrary& ALibrary, TProc& AProc, const char* AName, std::string& AFailure) {
  AProc = ALibrary.GetProc<TProc>(AName);
  if (AProc == nullptr && AFailure.empty())
    AFailure = ALibrary.ErrorText();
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
    // The origin is cast as it comes, so the caller's numbers must be those of TSeekOrigin.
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

void Run(int (*TSquashExports::*AFunction)(SquashStream*), const char* AName, TStream& AStream) {
  const TSquashExports& api = SquashExports();
  if (!api.Failure.empty())
    throw EStreamError(fmt::format("Stream compression is not available: {}", api.Failure));
  // &AStream is stored as a TStream pointer, the very type the callbacks cast the context back to.
  // The memory callback is offered only for a TMemoryStream; for other streams it is null.
  SquashStream stream{&AStream,       &StreamRead,
                      &StreamWrite,   &StreamSeek,
                      &StreamSetSize, dynamic_cast<TMemoryStream*>(&AStream) != nullptr ? &StreamMemory : nullptr};
  const int result = (api.*AFunction)(&stream);
  if (result != 0)
    throw EStreamError(fmt::format("{} failed: {}", AName, api.LastError()));
}

} // namespace

const TSquashExports& SquashExports() {
  // Squash lies beside this library in the agent folder. Neither the library nor the exports are
  // ever released: the bound pointers stay valid through the process's exit.
  static TDynamicLibrary* const held = new TDynamicLibrary();
  // The initializer runs once, even when several threads make the first call together. A failed
  // load is kept too and is not tried again in this process.
  static const TSquashExports* exports = [] {
    TDynamicLibrary& library = *held;
    auto* result = new TSquashExports();
    // The function's own address tells which module this code was loaded from, even when the host
    // program lies in another folder.
    const std::filesystem::path self = platform::ModulePathOf(reinterpret_cast<const void*>(&SquashExports));
    if (self.empty()) {
      result->Failure = "the folder of the agent runtime library is unknown";
      return result;
    }
    if (!library.Load(self.parent_path() / "libSquash.so")) {
      result->Failure = library.ErrorText();
      return result;
    }
    std::string& failure = result->Failure;
    Bind(library, result->CompressDir, "CompressDir", failure);
    Bind(library, result->CompressDirWCallBack, "CompressDirWCallBack", failure);
    Bind(library, result->StoreDir, "StoreDir", failure);
    Bind(library, result->StoreDirWCallback, "StoreDirWCallback", failure);
    Bind(library, result->CompressFile, "CompressFile", failure);
    Bind(library, result->CompressFileWCallback, "CompressFileWCallback", failure);
    Bind(library, result->ExtractFile, "ExtractFile", failure);
    Bind(library, result->ExtractFileWCallBack, "ExtractFileWCallBack", failure);
    Bind(library, result->ZipStream, "ZipStream", failure);
    Bind(library, result->UnZipStream, "UnZipStream", failure);
    // The one export whose name differs from its field.
    Bind(library, result->LastError, "SquashLastError", failure);
    return result;
  }();
  return *exports;
}

void ZipStream(TStream& AStream) {
  Run(&TSquashExports::ZipStream, "ZipStream", AStream);
}

void UnZipStream(TStream& AStream) {
  Run(&TSquashExports::UnZipStream, "UnZipStream", AStream);
}

} // namespace quil::squash
