#pragma once
// Image types told by their leading bytes. Each format is a signature class; a class is
// handed around as a TFileSignatureClass, the one instance that stands for it.

#include <cstdint>
#include <span>
#include <string>

namespace quil {

class TStream;

struct TMimeInfo {
  std::string MimeType;
  std::string Extension; // with the leading dot
};

class TFileSignature {
public:
  virtual ~TFileSignature() = default;

  virtual int HeaderOffset() const { return 0; }
  virtual int HeaderByteCount() const = 0;
  virtual const std::uint8_t* HeaderBytes() const = 0;
  // True when the buffer holds all the magic bytes at their offset: a file that ends before
  // the last of them is never taken for the format.
  virtual bool Matches(std::span<const std::uint8_t> AFileBuffer) const;
  // False for a file that does not exist; one that cannot be opened raises EFOpenError.
  virtual bool Matches(const std::string& AFileName) const;
  // Reads the leading bytes from the start; the stream is left after them. False for none.
  virtual bool Matches(TStream* AFileStream) const;
  virtual TMimeInfo MimeInfo() const = 0;
};

using TFileSignatureClass = const TFileSignature*;

// The instance that stands for the signature class T.
template <typename T>
TFileSignatureClass SignatureClass() {
  static const T instance;
  return &instance;
}

// A signature of fixed magic bytes at a fixed offset.
template <typename TParent, int AOffset, std::uint8_t... ABytes>
class TMagicBytesSignature : public TParent {
public:
  int HeaderOffset() const override { return AOffset; }
  int HeaderByteCount() const override { return sizeof...(ABytes); }
  const std::uint8_t* HeaderBytes() const override { return FBytes; }

private:
  static constexpr std::uint8_t FBytes[] = {ABytes...};
};

class TBmpImageSignature : public TMagicBytesSignature<TFileSignature, 0, 0x42, 0x4D> {
public:
  TMimeInfo MimeInfo() const override { return {"image/x-ms-bmp", ".bmp"}; }
};

class TGifImageSignature : public TMagicBytesSignature<TFileSignature, 0, 0x47, 0x49, 0x46, 0x38> {
public:
  TMimeInfo MimeInfo() const override { return {"image/gif", ".gif"}; }
};

class TIcoImageSignature : public TMagicBytesSignature<TFileSignature, 0, 0x00, 0x00, 0x01, 0x00> {
public:
  TMimeInfo MimeInfo() const override { return {"image/x-icon", ".ico"}; }
};

class TCustomJpgImageSignature : public TFileSignature {
public:
  TMimeInfo MimeInfo() const override { return {"image/jpeg", ".jpg"}; }
};

class TJpgImageSignature : public TMagicBytesSignature<TCustomJpgImageSignature, 0, 0xFF, 0xD8, 0xFF, 0xE0> {};
class TJpegImageSignature : public TMagicBytesSignature<TCustomJpgImageSignature, 0, 0xFF, 0xD8, 0xFF, 0xDB> {};
class TJpgExifImageSignature : public TMagicBytesSignature<TCustomJpgImageSignature, 0, 0xFF, 0xD8, 0xFF, 0xE1> {};
class TJpgCannonEosImageSignature : public TMagicBytesSignature<TCustomJpgImageSignature, 0, 0xFF, 0xD8, 0xFF, 0xE2> {};
class TJpgSamsungD500ImageSignature : public TMagicBytesSignature<TCustomJpgImageSignature, 0, 0xFF, 0xD8, 0xFF, 0xE3> {
};
class TJpgSpiffImageSignature : public TMagicBytesSignature<TCustomJpgImageSignature, 0, 0xFF, 0xD8, 0xFF, 0xE8> {};

class TPngImageSignature
    : public TMagicBytesSignature<TFileSignature, 0, 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A> {
public:
  TMimeInfo MimeInfo() const override { return {"image/png", ".png"}; }
};

class TCustomTiffSignature : public TFileSignature {
public:
  TMimeInfo MimeInfo() const override { return {"image/tiff", ".tiff"}; }
};

class TTiffIntelByteOrderSignature : public TMagicBytesSignature<TCustomTiffSignature, 0, 0x49, 0x49, 0x2A> {};
// Big-endian TIFF begins "MM", then 42 as a big-endian 16-bit number: 4D 4D 00 2A.
class TTiffMotorolaByteOrderFileSignature
    : public TMagicBytesSignature<TCustomTiffSignature, 0, 0x4D, 0x4D, 0x00, 0x2A> {};

class TEMFImageSignature : public TMagicBytesSignature<TFileSignature, 40, 0x20, 0x45, 0x4D, 0x46> {
public:
  TMimeInfo MimeInfo() const override { return {"image/x-emf", ".emf"}; }
};

} // namespace quil
