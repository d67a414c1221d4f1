// Image types told by their leading bytes, checked against the file tool on images that
// ImageMagick makes and on headers written by hand where it makes none.

#include "core/files/MagicFileInfo.h"
#include "platform/rtl/Classes.h"
#include "tests/support/TestSupport.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace quil;

// Runs a shell command and returns what it prints to standard output, without the line ends at its
// tail. A command that cannot be started and one that prints nothing both give an empty text, so
// callers compare the text and not an exit code.
std::string RunCommand(const std::string& ACommand) {
  std::string output;
  FILE* pipe = ::popen(ACommand.c_str(), "r");
  if (pipe == nullptr)
    return output;
  std::array<char, 4096> buffer{};
  std::size_t n;
  // Appends by the number of bytes read and not up to a zero byte, since fread does not terminate
  // the buffer.
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), n);
  ::pclose(pipe);
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
    output.pop_back();
  return output;
}

std::string Quote(const std::filesystem::path& APath) {
  return "'" + APath.string() + "'";
}

// Truncation matters because one test writes the same file again and again with other lengths, and
// an old tail would falsify the result. The stream closes on return, so the bytes are in the file
// before anyone reads it.
void WriteBytes(const std::filesystem::path& APath, const std::string& ABytes) {
  std::ofstream out(APath, std::ios::binary | std::ios::trunc);
  out.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
}

using quil::test::FileText;

// The head of an enhanced metafile: the header record with " EMF" at offset 40, then the
// end-of-file record.
std::string EmfBytes() {
  std::string bytes;
  auto put = [&bytes](std::uint32_t AValue) {
    // Puts the lowest byte first whatever the machine's own byte order is: 88 becomes 58 00 00 00
    // in hexadecimal.
    for (int i = 0; i < 4; ++i)
      bytes += static_cast<char>((AValue >> (8 * i)) & 0xFF);
  };
  put(1);                                                      // EMR_HEADER
  put(88);                                                     // its size
  // With the two values before them these eight make ten times four bytes, which places the
  // signature text at offset 40.
  for (std::uint32_t v : {0u, 0u, 3u, 3u, 0u, 0u, 100u, 100u}) // bounds, frame
    put(v);
  bytes += " EMF";
  for (std::uint32_t v : {0x10000u, 108u, 2u, 1u, 0u, 0u, 0u, 0u, 1024u, 768u, 320u, 240u})
    put(v);
  for (std::uint32_t v : {14u, 20u, 0u, 0u, 20u}) // EMR_EOF
    put(v);
  return bytes;
}

// The file tool names two of these types its own way.
std::string FileToolName(const std::string& AOurs) {
  static const std::map<std::string, std::string> aliases = {{"image/x-ms-bmp", "image/bmp"},
                                                             {"image/x-icon", "image/vnd.microsoft.icon"}};
  auto found = aliases.find(AOurs);
  // A type without an alias is returned unchanged, so the map needs only the names that differ.
  return found == aliases.end() ? AOurs : found->second;
}

class FileSignatures : public testing::Test {
protected:
  // Checked once for the suite, so that a missing tool gives one clear message. If convert cannot
  // be run, the output is empty and the search finds nothing.
  static void SetUpTestSuite() {
    ASSERT_NE(RunCommand("convert -version").find("ImageMagick"), std::string::npos)
        << "ImageMagick's convert is needed (package imagemagick)";
  }

  // The target ends in a format prefix such as "png:" that stands directly before the quoted path,
  // and ImageMagick goes by that prefix, not by the file name. Options may come before it, as the
  // two TIFF cases do. A failing command is reported as a failure, but the path is still returned.
  std::filesystem::path Make(const std::string& AName, const std::string& AConvertTarget) {
    auto path = FDir / AName;
    std::string command = "convert -size 5x3 xc:red " + AConvertTarget + Quote(path);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }

  std::filesystem::path Write(const std::string& AName, const std::string& ABytes) {
    auto path = FDir / AName;
    WriteBytes(path, ABytes);
    return path;
  }

  test::TempDir FDir;
};

// Each file is judged twice, by the expected values in the table and by the file tool, so a wrong
// expectation in the table would be noticed as well.
TEST_F(FileSignatures, AgreeWithTheFileToolOnRealImages) {
  struct TCase {
    std::filesystem::path File;
    const char* Mime;
    const char* Extension;
  };
  // Explicit lengths are needed because the byte texts contain zeros. The texts behind \x10 are
  // separate literals, since a hexadecimal escape takes in any hexadecimal digit that follows,
  // such as the E of Exif. The order counts too: the check below relies on index 6 being mm.tif.
  const std::vector<TCase> cases = {
      {Make("a.png", "png:"), "image/png", ".png"},
      {Make("a.gif", "gif:"), "image/gif", ".gif"},
      {Make("a.bmp", "bmp:"), "image/x-ms-bmp", ".bmp"},
      {Make("a.ico", "ico:"), "image/x-icon", ".ico"},
      {Make("a.jpg", "jpg:"), "image/jpeg", ".jpg"},
      {Make("ii.tif", "-define tiff:endian=lsb tiff:"), "image/tiff", ".tiff"},
      {Make("mm.tif", "-define tiff:endian=msb tiff:"), "image/tiff", ".tiff"},
      // The JPEG markers that ImageMagick does not begin with.
      {Write("db.jpg", std::string("\xFF\xD8\xFF\xDB\x00\x43\x00", 7)), "image/jpeg", ".jpg"},
      {Write("e1.jpg", std::string("\xFF\xD8\xFF\xE1\x00\x10"
                                   "Exif\x00\x00",
                                   12)),
       "image/jpeg", ".jpg"},
      {Write("e2.jpg", std::string("\xFF\xD8\xFF\xE2\x00\x10", 6)), "image/jpeg", ".jpg"},
      {Write("e3.jpg", std::string("\xFF\xD8\xFF\xE3\x00\x10", 6)), "image/jpeg", ".jpg"},
      {Write("e8.jpg", std::string("\xFF\xD8\xFF\xE8\x00\x10"
                                   "SPIFF\x00",
                                   12)),
       "image/jpeg", ".jpg"},
  };
  // Makes sure that ImageMagick really wrote the big-endian form; otherwise the little-endian one
  // could be tested twice without anyone noticing.
  EXPECT_EQ(FileText(cases[6].File).substr(0, 4), std::string("MM\0*", 4));
  for (const auto& each : cases) {
    TMimeInfo info = TMagicFileInfo::MimeInfo(each.File.string());
    EXPECT_EQ(info.MimeType, each.Mime) << each.File;
    EXPECT_EQ(info.Extension, each.Extension) << each.File;
    EXPECT_EQ(FileToolName(info.MimeType), RunCommand("file -b --mime-type " + Quote(each.File))) << each.File;
  }

  // The file tool knows the metafile but names no MIME type for it.
  auto emf = Write("a.emf", EmfBytes());
  EXPECT_NE(RunCommand("file -b " + Quote(emf)).find("Enhanced Metafile"), std::string::npos);
  TMimeInfo info = TMagicFileInfo::MimeInfo(emf.string());
  EXPECT_EQ(info.MimeType, "image/x-emf");
  EXPECT_EQ(info.Extension, ".emf");

  // A file that fits no signature gets the general binary type and an empty extension, even where
  // the file tool recognises plain text.
  auto text = Write("a.txt", "Just some text, nothing like an image.\n");
  EXPECT_EQ(RunCommand("file -b --mime-type " + Quote(text)), "text/plain");
  info = TMagicFileInfo::MimeInfo(text.string());
  EXPECT_EQ(info.MimeType, "application/octet-stream");
  EXPECT_EQ(info.Extension, "");
}

TEST_F(FileSignatures, AFileThatEndsInsideTheMagicBytesNeverMatches) {
  const std::string png = FileText(Make("b.png", "png:"));
  const std::string emf = EmfBytes();
  // The four were picked for their shape: the longest signature, the shortest, one that does not
  // begin at offset 0, and one that contains a zero byte.
  for (const auto& [signature, bytes] : std::vector<std::pair<TFileSignatureClass, std::string>>{
           {SignatureClass<TPngImageSignature>(), png},
           {SignatureClass<TBmpImageSignature>(), "BM"},
           {SignatureClass<TEMFImageSignature>(), emf},
           {SignatureClass<TTiffMotorolaByteOrderFileSignature>(), std::string("MM\0*", 4)}}) {
    // The shortest length that can match. For the metafile it is 40 + 4 = 44 bytes, although its
    // signature has only four.
    const std::size_t whole = signature->HeaderOffset() + signature->HeaderByteCount();
    auto file = Write("cut.bin", bytes.substr(0, whole));
    EXPECT_TRUE(signature->Matches(file.string()));
    // Goes through each shorter length, down to the empty file, and tries the bytes in memory as
    // well as the file, because the two take different overloads of Matches.
    for (std::size_t size = 0; size < whole; ++size) {
      std::string cut = bytes.substr(0, size);
      EXPECT_FALSE(signature->Matches(std::span(reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size())))
          << size;
      Write("cut.bin", cut);
      EXPECT_FALSE(signature->Matches(file.string())) << size;
      // Also asks the whole registry, since a cut file must not be taken for some other type with
      // a shorter signature either.
      EXPECT_EQ(TMagicFileInfo::MimeInfo(file.string()).MimeType, "application/octet-stream")
          << size << " bytes of " << signature->MimeInfo().MimeType;
    }
  }
}

TEST_F(FileSignatures, LongerSignaturesAreTriedFirst) {
  std::vector<std::string> order;
  // Builds labels such as ".png8" from extension and byte count, so that a wrong order can be read
  // straight from the failure message.
  for (TFileSignatureClass signature : TMagicFileInfo::Signatures())
    order.push_back(signature->MimeInfo().Extension + std::to_string(signature->HeaderByteCount()));
  EXPECT_EQ(order, (std::vector<std::string>{".png8", ".emf4", ".gif4", ".ico4", ".jpg4", ".jpg4", ".jpg4", ".jpg4",
                                             ".jpg4", ".jpg4", ".tiff4", ".tiff3", ".bmp2"}));
  // Equal lengths have a fixed order too: the plain JPEG signature is the first of the six JPEG
  // entries, behind PNG, EMF, GIF and ICO.
  EXPECT_EQ(TMagicFileInfo::Signatures()[4], SignatureClass<TJpegImageSignature>());

  // A signature registered later takes its place by length; the same one twice stays once.
  class TPdfSignature : public TMagicBytesSignature<TFileSignature, 0, 0x25, 0x50, 0x44, 0x46, 0x2D> {
  public:
    TMimeInfo MimeInfo() const override { return {"application/pdf", ".pdf"}; }
  };
  // Five bytes long, so it belongs between PNG with 8 and the signatures with 4, at index 1.
  // Registered twice, it raises the count from 13 only to 14. The registry is shared by the
  // process and keeps the entry after this test, so the check of the 13 entries has to come first.
  TMagicFileInfo::RegisterSignature(SignatureClass<TPdfSignature>());
  TMagicFileInfo::RegisterSignature(SignatureClass<TPdfSignature>());
  auto signatures = TMagicFileInfo::Signatures();
  ASSERT_EQ(signatures.size(), 14u);
  EXPECT_EQ(signatures[1], SignatureClass<TPdfSignature>());
  EXPECT_EQ(TMagicFileInfo::MimeInfo(Write("a.pdf", "%PDF-1.4\n").string()).MimeType, "application/pdf");
}

// Matching moves the stream, and its position afterwards tells which signature was read last: 40 +
// 4 bytes for the metafile, and 2 bytes when nothing fits and the list was tried down to BMP.
TEST_F(FileSignatures, StreamsAndMissingFiles) {
  TMemoryStream stream;
  stream.WriteBuffer(EmfBytes());
  EXPECT_EQ(TMagicFileInfo::MimeInfo(&stream).MimeType, "image/x-emf");
  EXPECT_EQ(stream.GetPosition(), 44) << "after the bytes the metafile signature read";

  TMemoryStream text;
  text.WriteBuffer("plain");
  EXPECT_EQ(TMagicFileInfo::MimeInfo(&text).MimeType, "application/octet-stream");
  EXPECT_EQ(text.GetPosition(), 2) << "after the two bytes of the last signature, BMP";

  TMemoryStream empty;
  EXPECT_EQ(TMagicFileInfo::MimeInfo(&empty).Extension, "");
  // The cast selects the overload for streams. A null stream counts as unknown content and is not
  // an error.
  EXPECT_EQ(TMagicFileInfo::MimeInfo(static_cast<TStream*>(nullptr)).MimeType, "application/octet-stream");
  EXPECT_FALSE(SignatureClass<TPngImageSignature>()->Matches(static_cast<TStream*>(nullptr)));

  const std::string missing = (FDir / "missing.png").string();
  // A missing file is treated differently on the two levels: a single signature answers false,
  // while the search over the registry throws.
  EXPECT_FALSE(SignatureClass<TPngImageSignature>()->Matches(missing));
  EXPECT_THROW(TMagicFileInfo::MimeInfo(missing), EFOpenError);
}

} // namespace
