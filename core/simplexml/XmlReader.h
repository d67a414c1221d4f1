#pragma once
// Reads the simple XML form straight from the bytes of one memory stream, tag by tag.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(EXmlReaderException, Exception);

// rtSuccess: an opening tag; rtFailed: a self-closing tag, or the data ended right after the
// tag; rtReadClosingTag: a closing tag.
enum class TReadTagResult { rtSuccess, rtFailed, rtReadClosingTag };

// The forward-only tag reader of the simple XML form.
class IXmlReader {
public:
  static constexpr TGUID IID{0xC1DF5D9B, 0x158E, 0x4EC0, {0x98, 0xE3, 0x86, 0x7E, 0x8C, 0x48, 0x7F, 0xCC}};
  virtual ~IXmlReader() = default;
  // The next tag without consuming it.
  virtual TReadTagResult PeekTag(std::string& AResult) = 0;
  virtual TReadTagResult ReadTag(std::string& AResult) = 0;
  // The text up to the next tag, entities replaced; answers whether data remains.
  virtual bool ReadValue(std::string& AResult) = 0;
  virtual std::string GetDataAsString() = 0;
  virtual void Reset() = 0;
};
using IXmlReaderPtr = std::shared_ptr<IXmlReader>;

// Refuses what the form never holds: document types, comments, sections, processing
// instructions after the declaration, and a tag cut off by the end of the data. Entities other
// than the five of the form stay as they stand.
class TXmlReader : public IXmlReader {
public:
  // Reads the file whole; writers are kept out while it is read.
  explicit TXmlReader(const std::string& AFileName);
  // A memory stream is read in place and stays the caller's; any other stream is copied.
  explicit TXmlReader(TStream& AStream);
  TXmlReader(const TXmlReader&) = delete;
  TXmlReader& operator=(const TXmlReader&) = delete;

  TReadTagResult PeekTag(std::string& AResult) override;
  TReadTagResult ReadTag(std::string& AResult) override;
  bool ReadValue(std::string& AResult) override;
  std::string GetDataAsString() override;
  void Reset() override;

private:
  std::string_view Data() const noexcept { return FStream->Bytes(); }

  std::unique_ptr<TMemoryStream> FOwnedStream;
  TMemoryStream* FStream = nullptr;
  std::size_t FPointer = 0;
  bool FPastDeclaration = false;
};

} // namespace quil
