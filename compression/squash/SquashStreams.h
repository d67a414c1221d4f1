#pragma once
// For callers that hold the run time's streams: the SquashStream view of a TStream, to pass
// to ZipStream and UnZipStream. Header only: the caller links the run time, Squash does not.
//
//   TMemoryStream stream; ...
//   SquashStream view = quil::squash::AsSquashStream(stream);
//   int rc = ZipStream(&view);

#include "compression/squash/Squash.h"
#include "platform/rtl/Classes.h"

namespace quil::squash {

namespace detail {

inline TStream& Stream(void* AContext) {
  return *static_cast<TStream*>(AContext);
}

// Nothing thrown by a stream may unwind through the library: errors become -1.
template <typename TWork>
auto NoThrow(TWork&& AWork) noexcept -> decltype(AWork()) {
  try {
    return AWork();
  } catch (...) {
    return -1;
  }
}

} // namespace detail

// The view refers to AStream, which must outlive it. A TMemoryStream is read in place.
inline SquashStream AsSquashStream(TStream& AStream) {
  SquashStream view{};
  view.Context = &AStream;
  view.Read = [](void* AContext, void* ABuffer, int64_t ACount) -> int64_t {
    return detail::NoThrow([&] { return detail::Stream(AContext).Read(ABuffer, ACount); });
  };
  view.Write = [](void* AContext, const void* ABuffer, int64_t ACount) -> int64_t {
    return detail::NoThrow([&] { return detail::Stream(AContext).Write(ABuffer, ACount); });
  };
  view.Seek = [](void* AContext, int64_t AOffset, int AOrigin) -> int64_t {
    if (AOrigin < 0 || AOrigin > 2)
      return -1;
    return detail::NoThrow([&] { return detail::Stream(AContext).Seek(AOffset, static_cast<TSeekOrigin>(AOrigin)); });
  };
  view.SetSize = [](void* AContext, int64_t ASize) -> int {
    return detail::NoThrow([&] {
      detail::Stream(AContext).SetSize(ASize);
      return 0;
    });
  };
  if (dynamic_cast<TMemoryStream*>(&AStream) != nullptr)
    view.Memory = [](void* AContext) -> void* {
      return static_cast<TMemoryStream*>(&detail::Stream(AContext))->Memory();
    };
  return view;
}

} // namespace quil::squash
