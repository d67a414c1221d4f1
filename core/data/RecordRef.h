#pragma once
// A reference to a record that does not own it and reads as none once the record is gone.
//
//   TRecordRef<TAsset> FOwnerAsset;          // set from any TAsset*, read with Get()
//
// The record and its references share a small anchor, made when the first reference to the
// record is taken; the record's destructor clears it, and the last of them frees it. Copying
// a reference shares the target. A reference may be read and dropped on any thread; reading
// it while another thread destroys the target is a race the owner of the target must avoid.

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace quil {

class TQuilData;

namespace detail {
struct TRecordAnchor {
  std::atomic<TQuilData*> Target;
  // One for the living record, one for each reference.
  std::atomic<std::int32_t> Count;
};
// The record's anchor, made on first use; already counted for the caller.
TRecordAnchor* RetainAnchorOf(const TQuilData& ARecord);
void RetainAnchor(TRecordAnchor* AAnchor) noexcept;
void ReleaseAnchor(TRecordAnchor* AAnchor) noexcept;
// Called by the record's destructor.
void DetachAnchor(TRecordAnchor* AAnchor) noexcept;
} // namespace detail

template <class T>
class TRecordRef {
public:
  TRecordRef() noexcept = default;
  TRecordRef(T* ATarget) { Attach(ATarget); } // NOLINT: a reference is set from a pointer
  TRecordRef(const TRecordRef& AOther) noexcept : FAnchor(AOther.FAnchor) {
    if (FAnchor)
      detail::RetainAnchor(FAnchor);
  }
  TRecordRef(TRecordRef&& AOther) noexcept : FAnchor(std::exchange(AOther.FAnchor, nullptr)) {}
  TRecordRef& operator=(const TRecordRef& AOther) noexcept {
    if (AOther.FAnchor)
      detail::RetainAnchor(AOther.FAnchor);
    Reset();
    FAnchor = AOther.FAnchor;
    return *this;
  }
  TRecordRef& operator=(TRecordRef&& AOther) noexcept {
    if (this != &AOther) {
      Reset();
      FAnchor = std::exchange(AOther.FAnchor, nullptr);
    }
    return *this;
  }
  TRecordRef& operator=(T* ATarget) {
    if (ATarget != Get()) {
      Reset();
      Attach(ATarget);
    }
    return *this;
  }
  ~TRecordRef() { Reset(); }

  // The target, or none when no target was set or the target is gone.
  T* Get() const noexcept {
    if (!FAnchor)
      return nullptr;
    return static_cast<T*>(FAnchor->Target.load(std::memory_order_acquire));
  }
  T* operator->() const noexcept { return Get(); }
  explicit operator bool() const noexcept { return Get() != nullptr; }
  void Reset() noexcept {
    if (FAnchor)
      detail::ReleaseAnchor(std::exchange(FAnchor, nullptr));
  }
  friend bool operator==(const TRecordRef& A, const TRecordRef& B) noexcept { return A.Get() == B.Get(); }
  friend bool operator==(const TRecordRef& A, const T* B) noexcept { return A.Get() == B; }

private:
  void Attach(T* ATarget) {
    static_assert(std::is_base_of_v<TQuilData, T>, "references point at records");
    if (ATarget)
      FAnchor = detail::RetainAnchorOf(*ATarget);
  }
  detail::TRecordAnchor* FAnchor = nullptr;
};

} // namespace quil
