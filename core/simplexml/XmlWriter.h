#pragma once
// Writes the simple XML form onto a stream, tag by tag.

#include "core/simplexml/XmlWriterIntf.h"
#include "platform/rtl/Classes.h"

namespace quil {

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
