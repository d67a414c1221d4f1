#pragma once
// libarchive is loaded with the first archive (LibArchiveBinding.cpp).

namespace quil::squash {

// Why libarchive cannot be loaded; null once it is.
const char* ArchiveLibraryFailure() noexcept;

} // namespace quil::squash
