#pragma once
// Readers of the archive kinds that can be extracted.

#include "compression/squash/UsedZipperObjects.h"

#include <memory>
#include <string>

namespace quil::squash {

enum class TArchiveFormat { Zip, Iso };

// ZIP archives and ISO-9660 images (with Joliet and Rock Ridge names). Raises ESquashError
// with SQUASH_UNREADABLE when the file is no archive of that kind or is damaged.
std::unique_ptr<IArchiveReader> CreateLibArchiveReader(const std::string& AFileName, TArchiveFormat AFormat,
                                                       const std::string& APassword);
// UDF images.
std::unique_ptr<IArchiveReader> CreateUdfReader(const std::string& AFileName);

} // namespace quil::squash
