#pragma once
// The forward-only tag reader of the simple XML form.

#include <memory>
#include <string>

#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(EXmlReaderException, Exception);

// rtSuccess: an opening tag; rtFailed: a self-closing tag, or the data ended right after the
// tag; rtReadClosingTag: a closing tag.
enum class TReadTagResult { rtSuccess, rtFailed, rtReadClosingTag };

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

} // namespace quil
