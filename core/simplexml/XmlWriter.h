#pragma once
// Writes the simple XML form onto a stream, tag by tag.

#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Guid.h"

namespace quil {

// The forward-only writer of the simple XML form.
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

class TXmlWriter : public IXmlWriter {
public:
  // The stream stays the caller's and must outlive the writer.
  explicit TXmlWriter(TStream& AStream) : FStream(&AStream) {}

  void WriteString(std::string_view AValue) override;
  void WriteTag(std::string_view ATag, bool AIsClosingTag) override;
  void WriteValue(std::string_view AValue) override;
  // The whole stream from its start.
  std::string GetDataAsString() override;

private:
  TStream* FStream;
};

} // namespace quil
