// The logging configuration file (".sic") and the connection texts from arbitrary bytes: a
// text parses or raises ELogBackendError; a refused connection text leaves the outputs as
// they were. Nothing is logged, so no output is ever opened.
#include "platform/logging/LogBackend.h"
#include "platform/logging/LogSinks.h"

#include <cstdlib>
#include <stdlib.h>
#include <unistd.h>

using namespace quil;

namespace {

// The configuration file of one input, removed again with it.
class TConfigFile {
public:
  explicit TConfigFile(std::string_view AContent) {
    const char* folder = std::getenv("TMPDIR");
    FName = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/logconfig-fuzz-XXXXXX";
    const int fd = ::mkstemp(FName.data());
    if (fd < 0)
      std::abort();
    for (std::size_t done = 0; done < AContent.size();) {
      const ssize_t n = ::write(fd, AContent.data() + done, AContent.size() - done);
      if (n <= 0)
        std::abort();
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  ~TConfigFile() { ::unlink(FName.c_str()); }
  const std::string& Name() const { return FName; }

private:
  std::string FName;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  const std::string_view input(reinterpret_cast<const char*>(AData), ASize);
  try {
    for (const TLogConnection& connection : ParseLogConnections(input)) {
      connection.IntOption("maxsize", 0);
      connection.BoolOption("append", false);
    }
  } catch (const ELogBackendError&) {
  }

  TLogBackend backend("fuzz");
  backend.SetConnections("mem()");
  try {
    backend.SetConnections(input);
  } catch (const ELogBackendError&) {
    if (backend.Connections() != "mem()")
      std::abort();
  }
  const TConfigFile file(input);
  try {
    backend.LoadConfiguration(file.Name());
  } catch (const ELogBackendError&) {
  }
  return 0;
}
