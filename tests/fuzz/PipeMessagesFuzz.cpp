// The typed reads of the named pipes over arbitrary bytes from a peer: every read ends, with
// a value or a refusal, and no announced length is reserved before its bytes arrive.
#include "core/osutils/Pipes.h"
#include "platform/rtl/Classes.h"

#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A pipe end over one side of a socket pair whose other side has sent the input and gone.
class TFedPipe : public quil::TNamedPipe {
public:
  TFedPipe(const std::uint8_t* AData, std::size_t ASize) : TNamedPipe("fuzz") {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
      std::abort();
    std::size_t done = 0;
    while (done < ASize) {
      const ssize_t n = ::write(fds[1], AData + done, ASize - done);
      if (n <= 0)
        std::abort();
      done += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
    FFd = fds[0];
    SetTimeOut(1000);
  }
  ~TFedPipe() override { ::close(FFd); }

protected:
  int ConnectionHandle() const override { return FFd; }

private:
  int FFd;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  // More than the socket holds would need a writer thread; the reads need far less.
  if (ASize < 1 || ASize > 64 * 1024)
    return 0;
  // The first byte picks the order of the reads, two bits per read.
  const std::uint8_t plan = AData[0];
  TFedPipe pipe(AData + 1, ASize - 1);
  for (int step = 0; step < 16; ++step) {
    bool ok = false;
    switch ((plan >> (2 * (step % 4))) & 3) {
    case 0: {
      std::int32_t value = 0;
      ok = pipe.ReadInteger(value);
      break;
    }
    case 1: {
      std::int64_t value = 0;
      ok = pipe.ReadInt64(value);
      break;
    }
    case 2: {
      std::string text;
      ok = pipe.ReadString(text);
      if (ok && text.size() > static_cast<std::size_t>(quil::TNamedPipe::MaxStringBytes) * 2)
        std::abort();
      break;
    }
    default: {
      quil::TMemoryStream stream;
      ok = pipe.ReadStream(stream);
      if (ok && stream.GetSize() > static_cast<std::int64_t>(ASize))
        std::abort();
      break;
    }
    }
    if (!ok)
      break;
  }
  return 0;
}
