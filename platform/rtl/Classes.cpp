/*
 * Implements byte streams over memory, fixed buffers and file descriptors, and a string list that
 * reads and writes plain text, delimited text and name-value pairs. A stream's Read and Write may
 * move fewer bytes than asked and answer 0 on failure; ReadBuffer and WriteBuffer loop over them
 * until the count is met or raise, and copying, loading and saving are built on those two. The
 * list announces its edits through Changing and Changed, which stay silent while an update count
 * is above zero. A sorted list is searched by halving, so its items must stay in the order
 * CompareStrings gives.
 */
#include "platform/rtl/Classes.h"

#include "platform/Posix.h"
#include "platform/rtl/TextCompare.h"
#include "platform/rtl/WindowsErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace quil {

// ---- TStream ------------------------------------------------------------------------------

std::int64_t TStream::GetSize() {
  // Measures by seeking to the end and then back, so the caller's position survives. The size is
  // whatever the seek to the end returned, so a Seek that fails with -1 makes the size -1.
  const std::int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

// A stream that cannot change its size ignores the request unless it overrides this.
void TStream::SetSize(std::int64_t) {}

// Read may stop short without being at the end, so the rest is asked for again. When the stream
// runs out, the bytes already read stay consumed and stay in ABuffer. A count of zero or less
// reads nothing and raises nothing.
void TStream::ReadBuffer(void* ABuffer, std::int64_t ACount) {
  auto* p = static_cast<std::uint8_t*>(ABuffer);
  while (ACount > 0) {
    const std::int64_t n = Read(p, ACount);
    if (n <= 0)
      throw EReadError("Stream read error");
    p += n;
    ACount -= n;
  }
}

// Repeats Write until all bytes are taken; those written before a failure stay written.
// AtomicSaveFile catches the EWriteError raised here and puts the system's reason in its place.
void TStream::WriteBuffer(const void* ABuffer, std::int64_t ACount) {
  const auto* p = static_cast<const std::uint8_t*>(ABuffer);
  while (ACount > 0) {
    const std::int64_t n = Write(p, ACount);
    if (n <= 0)
      throw EWriteError("Stream write error");
    p += n;
    ACount -= n;
  }
}

std::int64_t TStream::CopyFrom(TStream& ASource, std::int64_t ACount) {
  if (ACount < 0)
    throw EArgumentOutOfRangeException::CreateFmt("Invalid byte count {} to copy", ACount);
  // Zero asks for the whole source, from its start; a positive count copies from the source's
  // current position. An empty source then leaves ACount at 0 and nothing is copied.
  if (ACount == 0) {
    ASource.SetPosition(0);
    ACount = ASource.GetSize();
  }
  // Copies in pieces, so memory use does not grow with the count: 150000 bytes go as 65536, 65536
  // and 18928. A short source raises in ReadBuffer, with the earlier pieces already written.
  constexpr std::int64_t BufferSize = 64 * 1024;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(ACount, BufferSize)));
  std::int64_t remaining = ACount;
  while (remaining > 0) {
    const std::int64_t chunk = std::min(remaining, BufferSize);
    ASource.ReadBuffer(buffer.data(), chunk);
    WriteBuffer(buffer.data(), chunk);
    remaining -= chunk;
  }
  return ACount;
}

// ---- TMemoryStream ------------------------------------------------------------------------

namespace {

// Where a seek of an in-memory stream lands; positions past either end are the reader's and
// writer's to refuse or fill.
std::int64_t SeekTarget(std::int64_t APosition, std::int64_t ASize, std::int64_t AOffset, TSeekOrigin AOrigin) {
  // With position 10 and size 100, an offset of -3 lands at 7 from the current position and at 97
  // from the end. Nothing is clamped: a negative result is stored, and Read and Write then answer
  // 0.
  switch (AOrigin) {
  case TSeekOrigin::soCurrent:
    return APosition + AOffset;
  case TSeekOrigin::soEnd:
    return ASize + AOffset;
  case TSeekOrigin::soBeginning:
    break;
  }
  return AOffset;
}

} // namespace

std::int64_t TMemoryStream::Read(void* ABuffer, std::int64_t ACount) {
  const auto size = static_cast<std::int64_t>(FData.size());
  if (FPosition < 0 || ACount <= 0 || FPosition >= size)
    return 0;
  const std::int64_t n = std::min(ACount, size - FPosition);
  std::memcpy(ABuffer, FData.data() + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* ABuffer, std::int64_t ACount) {
  if (FPosition < 0 || ACount <= 0)
    return 0;
  // Writing past the end grows the data first. With 4 bytes held and position 10, writing 3 gives
  // an end of 13, and resize supplies the gap, bytes 4 to 9. The copy must come after SetSize,
  // which may move the storage.
  const std::int64_t end = FPosition + ACount;
  if (end > static_cast<std::int64_t>(FData.size()))
    SetSize(end);
  std::memcpy(FData.data() + FPosition, ABuffer, static_cast<std::size_t>(ACount));
  FPosition = end;
  return ACount;
}

std::int64_t TMemoryStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  FPosition = SeekTarget(FPosition, static_cast<std::int64_t>(FData.size()), AOffset, AOrigin);
  return FPosition;
}

void TMemoryStream::SetSize(std::int64_t ANewSize) {
  if (ANewSize < 0)
    throw EStreamError::CreateFmt("Invalid stream size {}", ANewSize);
  // Both ways an allocation can fail become EStreamError, so callers need to handle only stream
  // errors.
  try {
    FData.resize(static_cast<std::size_t>(ANewSize));
  } catch (const std::bad_alloc&) {
    throw EStreamError("Out of memory while expanding memory stream");
  } catch (const std::length_error&) {
    throw EStreamError("Out of memory while expanding memory stream");
  }
  // Shrinking pulls the position back to the new end; growing leaves it where it was.
  if (FPosition > ANewSize)
    FPosition = ANewSize;
}

void TMemoryStream::Clear() {
  // Clearing alone would keep the capacity; shrink_to_fit asks for the memory back.
  FData.clear();
  FData.shrink_to_fit();
  FPosition = 0;
}

// Takes the whole source whatever its position, replacing the old content. The size is set before
// reading, so a failed read leaves the new size with only part of the bytes filled.
void TMemoryStream::LoadFromStream(TStream& AStream) {
  AStream.SetPosition(0);
  const std::int64_t size = AStream.GetSize();
  SetSize(size);
  FPosition = 0;
  if (size > 0)
    AStream.ReadBuffer(FData.data(), size);
}

void TMemoryStream::LoadFromFile(const std::string& AFileName) {
  TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

// Writes all the data from its first byte; FPosition neither matters nor moves.
void TMemoryStream::SaveToStream(TStream& AStream) {
  if (!FData.empty())
    AStream.WriteBuffer(FData.data(), static_cast<std::int64_t>(FData.size()));
}

void TMemoryStream::SaveToFile(const std::string& AFileName) {
  TFileStream file(AFileName, fmCreate);
  SaveToStream(file);
}

// ---- TPointerStream -----------------------------------------------------------------------

TPointerStream::TPointerStream(const void* ABuffer, std::int64_t ASize)
    : FBuffer(static_cast<std::uint8_t*>(const_cast<void*>(ABuffer))), FSize(ASize < 0 ? 0 : ASize), FReadOnly(true) {}

// Wraps the caller's memory without copying it, so that memory must outlive the stream's use. A
// negative size counts as empty.
TPointerStream::TPointerStream(void* ABuffer, std::int64_t ASize, bool AReadOnly)
    : FBuffer(static_cast<std::uint8_t*>(ABuffer)), FSize(ASize < 0 ? 0 : ASize), FReadOnly(AReadOnly) {}

std::int64_t TPointerStream::Read(void* ABuffer, std::int64_t ACount) {
  if (FPosition < 0 || ACount <= 0 || FPosition >= FSize)
    return 0;
  const std::int64_t n = std::min(ACount, FSize - FPosition);
  std::memcpy(ABuffer, FBuffer + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

// Stores what fits and never grows: with size 10 and position 8, a write of 5 stores 2 bytes and
// returns 2. The next write returns 0, which WriteBuffer turns into EWriteError. A read-only
// buffer answers 0 from the start.
std::int64_t TPointerStream::Write(const void* ABuffer, std::int64_t ACount) {
  if (FReadOnly || FPosition < 0 || ACount <= 0 || FPosition >= FSize)
    return 0;
  const std::int64_t n = std::min(ACount, FSize - FPosition);
  std::memcpy(FBuffer + FPosition, ABuffer, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int64_t TPointerStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  FPosition = SeekTarget(FPosition, FSize, AOffset, AOrigin);
  return FPosition;
}

// Setting the size it already has is accepted, so code that sizes a stream before filling it works
// when the buffer fits exactly.
void TPointerStream::SetSize(std::int64_t ANewSize) {
  if (ANewSize != FSize)
    throw EStreamError("The size of a fixed buffer cannot change");
}

// ---- THandleStream, TFileStream -----------------------------------------------------------

std::int64_t THandleStream::Read(void* ABuffer, std::int64_t ACount) {
  if (ACount <= 0)
    return 0;
  const ssize_t n =
      platform::RetryOnInterrupt([&] { return ::read(FHandle, ABuffer, static_cast<std::size_t>(ACount)); });
  // An error gives 0, just like the end of the file, so ReadBuffer raises the same EReadError for
  // both.
  return n >= 0 ? n : 0;
}

// A failure gives 0 and drops the reason; TSaveStream overrides this method to keep errno.
std::int64_t THandleStream::Write(const void* ABuffer, std::int64_t ACount) {
  if (ACount <= 0)
    return 0;
  const ssize_t n =
      platform::RetryOnInterrupt([&] { return ::write(FHandle, ABuffer, static_cast<std::size_t>(ACount)); });
  return n >= 0 ? n : 0;
}

std::int64_t THandleStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  int whence = SEEK_SET;
  if (AOrigin == TSeekOrigin::soCurrent)
    whence = SEEK_CUR;
  else if (AOrigin == TSeekOrigin::soEnd)
    whence = SEEK_END;
  return ::lseek(FHandle, AOffset, whence);
}

void THandleStream::SetSize(std::int64_t ANewSize) {
  if (ANewSize < 0 || ::ftruncate(FHandle, ANewSize) != 0) {
    // A negative size never reaches ftruncate, so errno would be stale and EINVAL stands in for
    // it. The exception carries the Windows code for the error, not the errno value.
    const int code = WindowsErrorFromErrno(ANewSize < 0 ? EINVAL : errno);
    throw EOSError(fmt::format("Cannot set the file size to {}. {}", ANewSize, SysErrorMessage(code)), code);
  }
  // ftruncate leaves the file offset alone, so it is moved to the new end here, after growing as
  // well as shrinking.
  Seek(ANewSize, TSeekOrigin::soBeginning);
}

namespace {

// Returns an open descriptor or the negated errno, which lets the constructor call it in its
// initializer list and choose the exception afterwards. Apart from fmCreate and the lowest two
// bits, AMode is not looked at. ARights matters only when the file is created.
int OpenFile(const std::string& AFileName, std::uint16_t AMode, unsigned ARights) {
  int flags = O_CLOEXEC;
  if ((AMode & fmCreate) == fmCreate) {
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else {
    switch (AMode & 0x0003) {
    case fmOpenWrite:
      flags |= O_WRONLY;
      break;
    case fmOpenReadWrite:
      flags |= O_RDWR;
      break;
    default:
      flags |= O_RDONLY;
      break;
    }
  }
  platform::TFileDescriptor fd(
      platform::RetryOnInterrupt([&] { return ::open(AFileName.c_str(), flags, static_cast<mode_t>(ARights)); }));
  if (!fd)
    return -errno;
  // Opening a directory for reading succeeds on POSIX systems, so it is refused here rather than
  // at the first read.
  struct stat st {};
  if (::fstat(fd.Get(), &st) == 0 && S_ISDIR(st.st_mode))
    return -EISDIR;
  return fd.Release();
}

} // namespace

TFileStream::TFileStream(const std::string& AFileName, std::uint16_t AMode, unsigned ARights)
    : THandleStream(OpenFile(AFileName, AMode, ARights)), FFileName(AFileName) {
  // The destructor does not run when a constructor throws, but there is no descriptor to close on
  // this path.
  if (FHandle < 0) {
    const int error = -FHandle;
    if ((AMode & fmCreate) == fmCreate)
      throw EFCreateError::CreateFmt("Cannot create file \"{}\". {}", AFileName, platform::ErrnoText(error));
    throw EFOpenError::CreateFmt("Cannot open file \"{}\". {}", AFileName, platform::ErrnoText(error));
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0)
    ::close(FHandle);
}

// ---- TStringList --------------------------------------------------------------------------

const std::string& TStringList::Get(int AIndex) const {
  CheckIndex(AIndex);
  return FItems[static_cast<std::size_t>(AIndex)];
}

void TStringList::Put(int AIndex, std::string AValue) {
  // The checks come before Changing, so a refused call fires no event. A sorted list refuses
  // because the text decides the place; SetValue deletes and adds instead.
  CheckNotSorted();
  CheckIndex(AIndex);
  Changing();
  FItems[static_cast<std::size_t>(AIndex)] = std::move(AValue);
  Changed();
}

int TStringList::Add(std::string AValue) {
  // Starts as the append position. On a sorted list Find overwrites it, with the insertion point
  // even when nothing equal is found. Duplicates are therefore looked for only in sorted lists.
  int index = Count();
  if (FSorted && Find(AValue, index)) {
    if (FDuplicates == TDuplicates::dupIgnore)
      return index;
    if (FDuplicates == TDuplicates::dupError)
      throw EStringListError("List does not allow duplicates");
  }
  InsertItem(index, std::move(AValue));
  return index;
}

void TStringList::AddStrings(const TStringList& AStrings) {
  // Observers see one change for the whole batch. The catch keeps the update count balanced, since
  // a count left above zero would silence later events; items added before the failure stay.
  BeginUpdate();
  try {
    for (const std::string& s : AStrings.FItems)
      Add(s);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStringList::Insert(int AIndex, std::string AValue) {
  CheckNotSorted();
  CheckIndex(AIndex, true);
  InsertItem(AIndex, std::move(AValue));
}

// Trusts AIndex: Insert has checked it, and Add takes it from Count or Find, which keeps a sorted
// list in order.
void TStringList::InsertItem(int AIndex, std::string AValue) {
  Changing();
  FItems.insert(FItems.begin() + AIndex, std::move(AValue));
  Changed();
}

void TStringList::Delete(int AIndex) {
  CheckIndex(AIndex);
  Changing();
  FItems.erase(FItems.begin() + AIndex);
  Changed();
}

void TStringList::Clear() {
  if (FItems.empty())
    return;
  Changing();
  FItems.clear();
  Changed();
}

int TStringList::CompareStrings(std::string_view A, std::string_view B) const noexcept {
  if (FCaseSensitive)
    return A.compare(B);
  return CompareText(A, B);
}

int TStringList::IndexOf(std::string_view AValue) const {
  if (FSorted) {
    int index = 0;
    return Find(AValue, index) ? index : -1;
  }
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (CompareStrings(FItems[i], AValue) == 0)
      return static_cast<int>(i);
  return -1;
}

// Needs the items in CompareStrings order. In a, b, b, c with duplicates accepted, b matches at 1,
// the search goes on to the left, and AIndex ends at 1. Looking for bb ends with AIndex 3, where
// it would be inserted, and false.
bool TStringList::Find(std::string_view AValue, int& AIndex) const {
  // With duplicates accepted the first of equal items answers, so that an added item goes
  // before them.
  int lo = 0;
  int hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = CompareStrings(FItems[static_cast<std::size_t>(mid)], AValue);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Without accepted duplicates one match is enough. Equal items that were present before
        // the list became sorted are kept, so any one of them may answer.
        if (FDuplicates != TDuplicates::dupAccept) {
          lo = mid;
          break;
        }
      }
    }
  }
  AIndex = lo;
  return found;
}

void TStringList::Sort() {
  // Does nothing while FSorted is set, so SetSorted calls it before setting the flag and
  // SetCaseSensitive clears the flag around it. The stable sort keeps equal items in their earlier
  // order.
  if (FSorted || FItems.size() < 2)
    return;
  Changing();
  std::stable_sort(FItems.begin(), FItems.end(),
                   [this](const std::string& a, const std::string& b) { return CompareStrings(a, b) < 0; });
  Changed();
}

void TStringList::SetSorted(bool AValue) {
  if (FSorted == AValue)
    return;
  if (AValue)
    Sort();
  FSorted = AValue;
}

void TStringList::SetCaseSensitive(bool AValue) {
  if (FCaseSensitive == AValue)
    return;
  FCaseSensitive = AValue;
  // The old order follows the old comparison, and Find would miss items in it until they are
  // sorted again.
  if (FSorted) {
    FSorted = false;
    Sort();
    FSorted = true;
  }
}

// Ends each item with CR LF, the last one too: a and bc give 7 bytes. The first pass adds up the
// size so that the text is built in one allocation.
std::string TStringList::GetText() const {
  std::size_t size = 0;
  for (const std::string& s : FItems)
    size += s.size() + 2;
  std::string result;
  result.reserve(size);
  for (const std::string& s : FItems) {
    result += s;
    result += "\r\n";
  }
  return result;
}

void TStringList::SetText(std::string_view AValue) {
  BeginUpdate();
  try {
    Clear();
    std::size_t i = 0;
    while (i < AValue.size()) {
      const std::size_t start = i;
      // CR, LF and CR LF each count as one break, so a, CR LF, LF, b gives a, an empty item and b.
      // A break at the very end adds no item, which matches what GetText writes.
      while (i < AValue.size() && AValue[i] != '\r' && AValue[i] != '\n')
        ++i;
      Add(std::string(AValue.substr(start, i - start)));
      if (i < AValue.size() && AValue[i] == '\r')
        ++i;
      if (i < AValue.size() && AValue[i] == '\n')
        ++i;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

namespace {

constexpr bool IsBlankChar(char c) noexcept {
  // NUL is not blank. Bytes above 127 are not either, whether char is signed or not, so UTF-8 text
  // is not split inside a character.
  return c >= 1 && c <= ' ';
}

} // namespace

std::string TStringList::JoinDelimited(char ADelimiter, char AQuote, bool AStrict) const {
  // A single empty item would join to empty text, which splits into no items at all; the pair of
  // quotes keeps it.
  if (FItems.size() == 1 && FItems[0].empty())
    return std::string(2, AQuote);
  std::string result;
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    const std::string& s = FItems[i];
    // Quotes what SplitDelimited would otherwise cut or misread. With a comma and not strict, the
    // items a b and c become "a b",c because a blank also ends an item; strict leaves a b bare.
    const bool quote = std::any_of(
        s.begin(), s.end(), [&](char c) { return c == AQuote || c == ADelimiter || (!AStrict && IsBlankChar(c)); });
    if (i > 0)
      result += ADelimiter;
    result += quote ? AnsiQuotedStr(s, AQuote) : s;
  }
  return result;
}

void TStringList::SplitDelimited(std::string_view AValue, char ADelimiter, char AQuote, bool AStrict) {
  BeginUpdate();
  try {
    Clear();
    // p is the text still to be split. When not strict, blanks separate items as delimiters do: a
    // b,c gives three items. When strict, blanks belong to the items.
    std::string_view p = AValue;
    auto skipBlanks = [&] {
      if (!AStrict)
        while (!p.empty() && IsBlankChar(p.front()))
          p.remove_prefix(1);
    };
    skipBlanks();
    while (!p.empty()) {
      if (p.front() == AQuote) {
        // The loop relies on this call to move p past the quoted item.
        Add(AnsiExtractQuotedStr(p, AQuote));
      } else {
        std::size_t n = 0;
        // n is 0 when p starts with a delimiter, as after the first comma of a,,b. That adds the
        // empty item, and removing the delimiter below moves p on.
        while (n < p.size() && p[n] != ADelimiter && (AStrict || !IsBlankChar(p[n])))
          ++n;
        Add(std::string(p.substr(0, n)));
        p.remove_prefix(n);
      }
      skipBlanks();
      if (!p.empty() && p.front() == ADelimiter) {
        // A delimiter at the very end stands before one more, empty item.
        if (p.size() == 1)
          Add(std::string());
        p.remove_prefix(1);
        skipBlanks();
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStringList::GetDelimitedText() const {
  return JoinDelimited(FDelimiter, FQuoteChar, FStrictDelimiter);
}

void TStringList::SetDelimitedText(std::string_view AValue) {
  SplitDelimited(AValue, FDelimiter, FQuoteChar, FStrictDelimiter);
}

// Uses a comma, double quotes and the non-strict rules whatever the list's own delimiter settings
// are.
std::string TStringList::GetCommaText() const {
  return JoinDelimited(',', '"', false);
}

void TStringList::SetCommaText(std::string_view AValue) {
  SplitDelimited(AValue, ',', '"', false);
}

std::string TStringList::Names(int AIndex) const {
  const std::string& s = Get(AIndex);
  // The first separator divides name and value, so with = the item k=a=b has the name k and the
  // value a=b. An item without one has an empty name.
  const std::size_t p = s.find(FNameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStringList::ValueFromIndex(int AIndex) const {
  // Accepts the -1 of IndexOfName as no value; an index past the end still raises in Get.
  if (AIndex < 0)
    return {};
  const std::string& s = Get(AIndex);
  const std::size_t p = s.find(FNameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

// Goes through the items one by one even when sorted, because the order is that of whole items,
// not of names. Items without a separator never match.
int TStringList::IndexOfName(std::string_view AName) const {
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    const std::string& s = FItems[i];
    const std::size_t p = s.find(FNameValueSeparator);
    if (p != std::string::npos && CompareStrings(std::string_view(s).substr(0, p), AName) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

std::string TStringList::GetValue(std::string_view AName) const {
  const int i = IndexOfName(AName);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

// Changes the first item with this name or adds one. An empty value deletes that item, and does
// nothing when the name is absent.
void TStringList::SetValue(std::string_view AName, std::string_view AValue) {
  int i = IndexOfName(AName);
  if (!AValue.empty()) {
    std::string item = fmt::format("{}{}{}", AName, FNameValueSeparator, AValue);
    if (i < 0) {
      Add(std::move(item));
    } else if (FSorted) {
      // The new text may sort elsewhere.
      BeginUpdate();
      try {
        Delete(i);
        Add(std::move(item));
      } catch (...) {
        EndUpdate();
        throw;
      }
      EndUpdate();
    } else {
      Put(i, std::move(item));
    }
  } else if (i >= 0) {
    Delete(i);
  }
}

// Compares exact text and order, whatever FCaseSensitive says; the lists' settings do not count.
bool TStringList::Equals(const TStringList& AOther) const noexcept {
  return FItems == AOther.FItems;
}

void TStringList::Assign(const TStringList& ASource) {
  // Clear would otherwise empty the source as well. Only items are copied, and through Add, so
  // this list's own sorting and duplicate rule apply to them.
  if (&ASource == this)
    return;
  BeginUpdate();
  try {
    Clear();
    for (const std::string& item : ASource.FItems)
      Add(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStringList::BeginUpdate() {
  // Must come before the count rises, since Changing is silent while it is above zero. Nested
  // updates thus fire one Changing at the outermost begin and one Changed at the outermost end.
  if (FUpdateCount == 0)
    Changing();
  ++FUpdateCount;
}

void TStringList::EndUpdate() {
  if (FUpdateCount == 0)
    return;
  --FUpdateCount;
  if (FUpdateCount == 0)
    Changed();
}

void TStringList::Changing() {
  if (FUpdateCount == 0 && FOnChanging)
    FOnChanging(*this);
}

void TStringList::Changed() {
  if (FUpdateCount == 0 && FOnChange)
    FOnChange(*this);
}

void TStringList::LoadFromStream(TStream& AStream, TTextEncoding AEncoding) {
  // Reads from the current position to the end, unlike TMemoryStream, which rewinds first. A
  // position past the end gives an empty list.
  const std::int64_t size = AStream.GetSize() - AStream.GetPosition();
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  AStream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  SetText(DecodeText(bytes, AEncoding));
}

void TStringList::SaveToStream(TStream& AStream, TTextEncoding AEncoding) const {
  AStream.WriteBuffer(EncodeText(GetText(), AEncoding));
}

void TStringList::LoadFromFile(const std::string& AFileName, TTextEncoding AEncoding) {
  TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file, AEncoding);
}

void TStringList::SaveToFile(const std::string& AFileName, TTextEncoding AEncoding) const {
  TFileStream file(AFileName, fmCreate);
  SaveToStream(file, AEncoding);
}

void TStringList::CheckIndex(int AIndex, bool AAllowEnd) const {
  // With 3 items, 0 to 2 are valid; 3 passes only with AAllowEnd, which Insert uses to append.
  if (AIndex < 0 || AIndex > Count() || (AIndex == Count() && !AAllowEnd))
    throw EStringListError::CreateFmt("List index out of bounds ({})", AIndex);
}

void TStringList::CheckNotSorted() const {
  if (FSorted)
    throw EStringListError("Operation not allowed on sorted list");
}

} // namespace quil
