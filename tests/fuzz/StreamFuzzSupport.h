#pragma once
// The stream field readers are built into the fuzz programs with their sources; the stream
// compression they call is Squash's own code, built in too and called directly, not by name.

#include "compression/squash/SquashStreams.h"
#include "platform/rtl/Classes.h"

namespace quil::squash {

inline void RunSquash(int (*AFunction)(SquashStream*), TStream& AStream) {
  SquashStream view = AsSquashStream(AStream);
  if (AFunction(&view) != 0)
    throw EStreamError(SquashLastError());
}

void ZipStream(TStream& AStream) {
  RunSquash(&::ZipStream, AStream);
}
void UnZipStream(TStream& AStream) {
  RunSquash(&::UnZipStream, AStream);
}

} // namespace quil::squash
