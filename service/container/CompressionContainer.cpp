/*
 * Forwards compression calls to the functions of the squash library and turns its C conventions
 * into C++ ones. Each library call goes through Squash(), which raises when the library is not
 * available, so the table's function pointers are reached only after that test. Calls with a
 * progress callback pass the address of the caller's function object as context, and ItemCallback
 * or ByteCallback cast it back. The two stream methods use the squash stream helpers directly.
 */
#include "service/container/CompressionContainer.h"

#include "agentruntime/streams/SquashBinding.h"
#include "compression/squash/Squash.h"

namespace quil {

namespace {

using TFolderCallbackProc = int (*)(const char*, const char*, ::TCompressionItemCallback, void*);

// The load result is tested on each call, so a missing library raises ECompressionError at the
// first operation and at every later one, with the same reason.
const squash::TSquashExports& Squash() {
  const squash::TSquashExports& exports = squash::SquashExports();
  if (!exports.Failure.empty())
    throw ECompressionError::CreateFmt("The archive library is not available: {}", exports.Failure);
  return exports;
}

// No exception crosses into the library: a failing callback cancels the operation.
void ItemCallback(void* AContext, const char* AFileName, const char* ADirectory, uint8_t AFilePercent,
                  uint8_t AArchivePercent, bool* AAbort) {
  // A null file or directory name becomes an empty string, because building a std::string from a
  // null pointer is undefined. AAbort is written on both paths, so the library always reads a
  // defined answer.
  try {
    bool abort = false;
    (*static_cast<const quil::TCompressionItemCallback*>(AContext))(AFileName != nullptr ? AFileName : "",
                                                                    ADirectory != nullptr ? ADirectory : "",
                                                                    AFilePercent, AArchivePercent, abort);
    *AAbort = abort;
  } catch (...) {
    *AAbort = true;
  }
}

// Same contract as ItemCallback, for single files: the callback gets only a percentage and can set
// the abort flag.
void ByteCallback(void* AContext, uint8_t APercentDone, bool* AAbort) {
  try {
    bool abort = false;
    (*static_cast<const quil::TCompressCallback*>(AContext))(APercentDone, abort);
    *AAbort = abort;
  } catch (...) {
    *AAbort = true;
  }
}

// Only negative codes count as failure. A result of -3 from StoreDir raises "StoreDir failed (-3):
// " followed by the library's last error; 0 or a positive code passes silently.
void Check(int AResult, const char* AName) {
  if (AResult < 0)
    throw ECompressionError::CreateFmt("{} failed ({}): {}", AName, AResult, Squash().LastError());
}

// The address of ACallback serves as context without a copy, so the caller's object must live
// until AProc returns. The const_cast only fits the void pointer; ItemCallback casts back to
// const.
int WithCallback(TFolderCallbackProc AProc, const std::string& AFileName, const std::string& AFolder,
                 const quil::TCompressionItemCallback& ACallback) {
  // An empty std::function throws when called, which ItemCallback would turn into an abort.
  // Passing null pointers lets the operation run without progress instead.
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
  // The code goes back unchecked, so a negative result raises nothing here and the caller has to
  // test it.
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
  // As in WithCallback, an empty callback is passed as null; wrapped in ByteCallback it would
  // cancel the operation.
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
