/*
 * Keeps one process-wide, sorted list of signatures and tries them in turn on a stream until one
 * matches. The built-in formats are registered when the list is first used, and callers may add
 * more. A lock guards the list, while matching works on a copy of it.
 */
#include "core/files/MagicFileInfo.h"

#include "platform/rtl/Classes.h"

#include <algorithm>
#include <mutex>

namespace quil {

namespace {

class TSignatureList {
public:
  TSignatureList() {
    // The order here counts only among equals, since Add sorts. PNG with 8 bytes comes first, then
    // EMF (4 bytes at offset 40), the other 4-byte formats as listed, little-endian TIFF with 3,
    // and BMP with 2.
    for (TFileSignatureClass signature : {
             SignatureClass<TBmpImageSignature>(),
             SignatureClass<TGifImageSignature>(),
             SignatureClass<TIcoImageSignature>(),
             SignatureClass<TJpegImageSignature>(),
             SignatureClass<TJpgCannonEosImageSignature>(),
             SignatureClass<TJpgExifImageSignature>(),
             SignatureClass<TJpgImageSignature>(),
             SignatureClass<TJpgSamsungD500ImageSignature>(),
             SignatureClass<TJpgSpiffImageSignature>(),
             SignatureClass<TPngImageSignature>(),
             SignatureClass<TTiffIntelByteOrderSignature>(),
             SignatureClass<TTiffMotorolaByteOrderFileSignature>(),
             SignatureClass<TEMFImageSignature>(),
         })
      Add(signature);
  }

  void Add(TFileSignatureClass ASignature) {
    std::lock_guard lock(FLock);
    // Comparing pointers is enough to find a duplicate, because SignatureClass hands out one
    // instance per class. Null is ignored.
    if (ASignature == nullptr || std::find(FItems.begin(), FItems.end(), ASignature) != FItems.end())
      return;
    // Before the first one that sorts after it, so equals keep their order of registration.
    auto at = std::find_if(FItems.begin(), FItems.end(), [&](TFileSignatureClass AItem) {
      if (AItem->HeaderByteCount() != ASignature->HeaderByteCount())
        return AItem->HeaderByteCount() < ASignature->HeaderByteCount();
      return AItem->HeaderOffset() < ASignature->HeaderOffset();
    });
    FItems.insert(at, ASignature);
  }

  // Returns a copy so that the lock is not held during stream reads, and a registration made
  // meanwhile cannot disturb the caller's loop.
  std::vector<TFileSignatureClass> Snapshot() {
    std::lock_guard lock(FLock);
    return FItems;
  }

private:
  std::mutex FLock;
  std::vector<TFileSignatureClass> FItems;
};

// Built on first use, so that nothing of it runs while libraries load.
TSignatureList& List() {
  static TSignatureList list;
  return list;
}

} // namespace

void TMagicFileInfo::RegisterSignature(TFileSignatureClass ASignature) {
  List().Add(ASignature);
}

std::vector<TFileSignatureClass> TMagicFileInfo::Signatures() {
  return List().Snapshot();
}

TMimeInfo TMagicFileInfo::MimeInfo(TStream* AStream) {
  // Each built-in signature rewinds the stream itself, so the tries do not affect one another. A
  // null stream matches none of those.
  for (TFileSignatureClass signature : Signatures())
    if (signature->Matches(AStream))
      return signature->MimeInfo();
  return {"application/octet-stream", ""};
}

TMimeInfo TMagicFileInfo::MimeInfo(const std::string& AFileName) {
  // Opened once for all the tries. Unlike TFileSignature::Matches with a file name, a missing file
  // raises here.
  TFileStream stream(AFileName, fmOpenRead | fmShareDenyWrite);
  return MimeInfo(&stream);
}

} // namespace quil
