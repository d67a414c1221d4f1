#pragma once
// Reads the simple XML form straight from the bytes of one memory stream, tag by tag.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/simplexml/XmlReaderIntf.h"
#include "platform/rtl/Classes.h"

namespace quil {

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
