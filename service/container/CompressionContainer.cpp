#include "service/container/CompressionContainer.h"

#include "agentruntime/streams/SquashBinding.h"
#include "compression/squash/Squash.h"
#include "platform/Posix.h"
#include "platform/windows/DynamicLibrary.h"

#include <filesystem>

namespace quil {

namespace {

using TFolderProc = int (*)(const char*, const char*);
using TFolderCallbackProc = int (*)(const char*, const char*, ::TCompressionItemCallback, void*);
using TFileProc = bool (*)(const char*, const char*);
using TFileCallbackProc = bool (*)(const char*, const char*, ::TCompressCallback, void*);

struct TSquashExports {
  TDynamicLibrary Library;
  std::string Failure;
  TFolderProc CompressDir = nullptr;
  TFolderCallbackProc CompressDirWCallBack = nullptr;
  TFolderProc StoreDir = nullptr;
  TFolderCallbackProc StoreDirWCallback = nullptr;
  TFileProc CompressFile = nullptr;
  TFileCallbackProc CompressFileWCallback = nullptr;
  TFolderProc ExtractFile = nullptr;
  TFolderCallbackProc ExtractFileWCallBack = nullptr;
  const char* (*LastError)() = nullptr;
};

// Squash lies beside the agent runtime library, which binds it for the streams as well.
const TSquashExports& Squash() {
  static const TSquashExports* LExports = [] {
    auto* LResult = new TSquashExports;
    const std::string LRuntime = platform::ModulePathOf(reinterpret_cast<const void*>(&squash::ZipStream)).string();
    if (LRuntime.empty()) {
      LResult->Failure = "the folder of the agent runtime library is unknown";
      return LResult;
    }
    if (!LResult->Library.Load(std::filesystem::path(LRuntime).parent_path() / "libSquash.so")) {
      LResult->Failure = LResult->Library.ErrorText();
      return LResult;
    }
    auto& L = LResult->Library;
    LResult->CompressDir = L.GetProc<TFolderProc>("CompressDir");
    LResult->CompressDirWCallBack = L.GetProc<TFolderCallbackProc>("CompressDirWCallBack");
    LResult->StoreDir = L.GetProc<TFolderProc>("StoreDir");
    LResult->StoreDirWCallback = L.GetProc<TFolderCallbackProc>("StoreDirWCallback");
    LResult->CompressFile = L.GetProc<TFileProc>("CompressFile");
    LResult->CompressFileWCallback = L.GetProc<TFileCallbackProc>("CompressFileWCallback");
    LResult->ExtractFile = L.GetProc<TFolderProc>("ExtractFile");
    LResult->ExtractFileWCallBack = L.GetProc<TFolderCallbackProc>("ExtractFileWCallBack");
    LResult->LastError = L.GetProc<const char* (*)()>("SquashLastError");
    if (!LResult->CompressDir || !LResult->CompressDirWCallBack || !LResult->StoreDir ||
        !LResult->StoreDirWCallback || !LResult->CompressFile || !LResult->CompressFileWCallback ||
        !LResult->ExtractFile || !LResult->ExtractFileWCallBack || !LResult->LastError)
      LResult->Failure = L.ErrorText();
    return LResult;
  }();
  if (!LExports->Failure.empty())
    throw ECompressionError::CreateFmt("The archive library is not available: {}", LExports->Failure);
  return *LExports;
}

// No exception crosses into the library: a failing callback cancels the operation.
void ItemCallback(void* AContext, const char* AFileName, const char* ADirectory, uint8_t AFilePercent,
                  uint8_t AArchivePercent, bool* AAbort) {
  try {
    bool LAbort = false;
    (*static_cast<const quil::TCompressionItemCallback*>(AContext))(
        AFileName != nullptr ? AFileName : "", ADirectory != nullptr ? ADirectory : "", AFilePercent,
        AArchivePercent, LAbort);
    *AAbort = LAbort;
  } catch (...) {
    *AAbort = true;
  }
}

void ByteCallback(void* AContext, uint8_t APercentDone, bool* AAbort) {
  try {
    bool LAbort = false;
    (*static_cast<const quil::TCompressCallback*>(AContext))(APercentDone, LAbort);
    *AAbort = LAbort;
  } catch (...) {
    *AAbort = true;
  }
}

void Check(int AResult, const char* AName) {
  if (AResult < 0)
    throw ECompressionError::CreateFmt("{} failed ({}): {}", AName, AResult, Squash().LastError());
}

int WithCallback(TFolderCallbackProc AProc, const std::string& AFileName, const std::string& AFolder,
                 const quil::TCompressionItemCallback& ACallback) {
  if (!ACallback)
    return AProc(AFileName.c_str(), AFolder.c_str(), nullptr, nullptr);
  return AProc(AFileName.c_str(), AFolder.c_str(), &ItemCallback,
               const_cast<quil::TCompressionItemCallback*>(&ACallback));
}

} // namespace

void TCompressionContainer::CompressDir(const std::string& AFileName, const std::string& ASourceDir) {
  Check(Squash().CompressDir(AFileName.c_str(), ASourceDir.c_str()), "CompressDir");
}

std::int32_t TCompressionContainer::CompressDir(const std::string& AFileName, const std::string& ASourceDir,
                                                const TCompressionItemCallback& ACallback) {
  return WithCallback(Squash().CompressDirWCallBack, AFileName, ASourceDir, ACallback);
}

void TCompressionContainer::StoreDir(const std::string& AFileName, const std::string& ASourceDir) {
  Check(Squash().StoreDir(AFileName.c_str(), ASourceDir.c_str()), "StoreDir");
}

std::int32_t TCompressionContainer::StoreDir(const std::string& AFileName, const std::string& ASourceDir,
                                             const TCompressionItemCallback& ACallback) {
  return WithCallback(Squash().StoreDirWCallback, AFileName, ASourceDir, ACallback);
}

bool TCompressionContainer::CompressFile(const std::string& ASourceFile, const std::string& ATargetFile) {
  return Squash().CompressFile(ASourceFile.c_str(), ATargetFile.c_str());
}

bool TCompressionContainer::CompressFile(const std::string& ASourceFile, const std::string& ATargetFile,
                                         const TCompressCallback& ACallback) {
  if (!ACallback)
    return Squash().CompressFileWCallback(ASourceFile.c_str(), ATargetFile.c_str(), nullptr, nullptr);
  return Squash().CompressFileWCallback(ASourceFile.c_str(), ATargetFile.c_str(), &ByteCallback,
                                        const_cast<TCompressCallback*>(&ACallback));
}

void TCompressionContainer::ExtractFile(const std::string& AFileName, const std::string& ATargetDir) {
  Check(Squash().ExtractFile(AFileName.c_str(), ATargetDir.c_str()), "ExtractFile");
}

std::int32_t TCompressionContainer::ExtractFile(const std::string& AFileName, const std::string& ATargetDir,
                                                const TCompressionItemCallback& ACallback) {
  return WithCallback(Squash().ExtractFileWCallBack, AFileName, ATargetDir, ACallback);
}

void TCompressionContainer::UnZipStream(TMemoryStream& AStream) {
  squash::UnZipStream(AStream);
}

void TCompressionContainer::ZipStream(TMemoryStream& AStream) {
  squash::ZipStream(AStream);
}

} // namespace quil
