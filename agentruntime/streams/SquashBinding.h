#pragma once
// The stream compression of the Squash library beside this one, bound by name on first use.

#include "platform/rtl/Classes.h"

namespace quil::squash {

// Squash's ZipStream / UnZipStream on a stream; a failure raises EStreamError with Squash's
// reason, the stream keeping its content.
void ZipStream(TStream& AStream);
void UnZipStream(TStream& AStream);

} // namespace quil::squash
