#pragma once
// A named pipe between the test and its child processes, for handshakes without sleeping.
// Each side opens its end on first use and keeps it while the object lives.

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quil::test {

class TFifo {
public:
  explicit TFifo(std::filesystem::path APath) : FPath(std::move(APath)) {
    if (mkfifo(FPath.c_str(), 0600) != 0 && errno != EEXIST)
      throw std::runtime_error("mkfifo failed: " + FPath.string());
  }
  ~TFifo() {
    if (FFd >= 0)
      close(FFd);
  }
  TFifo(const TFifo&) = delete;
  TFifo& operator=(const TFifo&) = delete;

  std::string Path() const { return FPath.string(); }

  // Writes ACount bytes; the first call waits for a reader to open the pipe.
  void Signal(int ACount = 1) {
    OpenEnd(O_WRONLY);
    std::string bytes(ACount, 'x');
    if (write(FFd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("fifo write failed");
  }

  // Reads ACount bytes, waiting for them.
  void WaitFor(int ACount = 1) {
    OpenEnd(O_RDONLY);
    char byte;
    for (int i = 0; i < ACount;) {
      ssize_t n = read(FFd, &byte, 1);
      if (n == 1)
        ++i;
      else if (n == 0)
        throw std::runtime_error("fifo closed by the other side");
      else if (errno != EINTR)
        throw std::runtime_error("fifo read failed");
    }
  }

private:
  void OpenEnd(int AMode) {
    if (FFd < 0)
      FFd = open(FPath.c_str(), AMode | O_CLOEXEC);
    if (FFd < 0)
      throw std::runtime_error("cannot open fifo " + FPath.string());
  }

  std::filesystem::path FPath;
  int FFd = -1;
};

} // namespace quil::test
