#pragma once
// Single-file compression reports one percentage; this forwards the archive progress to it.

#include "compression/squash/UsedZipperObjects.h"

namespace quil::squash {

class TCompressionCallbackWrapper {
public:
  // Installs itself as ACompressor's progress callback; must outlive the compression.
  TCompressionCallbackWrapper(TCompressor& ACompressor, TCompressCallback ACallback, void* AContext)
      : FCallback(ACallback), FContext(AContext) {
    ACompressor.SetOnArchiveProgress({&TCompressionCallbackWrapper::ForwardProgress, this});
  }
  TCompressionCallbackWrapper(const TCompressionCallbackWrapper&) = delete;
  TCompressionCallbackWrapper& operator=(const TCompressionCallbackWrapper&) = delete;

private:
  static void ForwardProgress(void* AContext, const char* /*AFilename*/, const char* /*ADirectory*/,
                              uint8_t /*AFileProgress*/, uint8_t AArchiveProgress, bool* AAbort) {
    auto* self = static_cast<TCompressionCallbackWrapper*>(AContext);
    if (self->FCallback != nullptr)
      self->FCallback(self->FContext, AArchiveProgress, AAbort);
  }

  TCompressCallback FCallback;
  void* FContext;
};

} // namespace quil::squash
