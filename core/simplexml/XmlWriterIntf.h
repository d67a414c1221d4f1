#pragma once
// The forward-only writer of the simple XML form.

#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/Guid.h"

namespace quil {

class IXmlWriter {
public:
  static constexpr TGUID IID{0xFA46E045, 0xE492, 0x41E8, {0xB5, 0xE2, 0xBD, 0x58, 0xF7, 0x00, 0xBE, 0x6E}};
  virtual ~IXmlWriter() = default;
  // The text as it stands.
  virtual void WriteString(std::string_view AValue) = 0;
  virtual void WriteTag(std::string_view ATag, bool AIsClosingTag) = 0;
  // The text with the five special characters as entities.
  virtual void WriteValue(std::string_view AValue) = 0;
  virtual std::string GetDataAsString() = 0;
};
using IXmlWriterPtr = std::shared_ptr<IXmlWriter>;

} // namespace quil
