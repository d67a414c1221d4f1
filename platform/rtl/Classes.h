#pragma once
// Streams and string lists with the behaviour the system's code expects of them.
// Streams are owned through std::unique_ptr or passed by reference.

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextEncoding.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

// ---- Streams ------------------------------------------------------------------------------

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };
inline constexpr TSeekOrigin soFromBeginning = TSeekOrigin::soBeginning;
inline constexpr TSeekOrigin soFromCurrent = TSeekOrigin::soCurrent;
inline constexpr TSeekOrigin soFromEnd = TSeekOrigin::soEnd;

class TStream {
public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // Transfer up to ACount bytes at the position and answer how many moved.
  virtual std::int64_t Read(void* ABuffer, std::int64_t ACount) = 0;
  virtual std::int64_t Write(const void* ABuffer, std::int64_t ACount) = 0;
  // Answers the new position.
  virtual std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) = 0;

  std::int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t APosition) { Seek(APosition, TSeekOrigin::soBeginning); }
  virtual std::int64_t GetSize();
  virtual void SetSize(std::int64_t ANewSize);

  // All or nothing: EReadError "Stream read error" / EWriteError "Stream write error" when
  // fewer bytes move.
  void ReadBuffer(void* ABuffer, std::int64_t ACount);
  void WriteBuffer(const void* ABuffer, std::int64_t ACount);
  void WriteBuffer(std::string_view ABytes) { WriteBuffer(ABytes.data(), static_cast<std::int64_t>(ABytes.size())); }

  // Copies ACount bytes from the source's position; ACount 0 copies the whole source from its
  // start. Answers the bytes copied; a source that runs dry raises EReadError.
  std::int64_t CopyFrom(TStream& ASource, std::int64_t ACount);
};

// A stream over bytes held in memory, growing as it is written.
class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  std::int64_t GetSize() override { return static_cast<std::int64_t>(FData.size()); }
  // New bytes are zero; the position stays unless it lies past the new end.
  void SetSize(std::int64_t ANewSize) override;

  void Clear();
  std::uint8_t* Memory() noexcept { return FData.data(); }
  const std::uint8_t* Memory() const noexcept { return FData.data(); }
  // The content as a view of bytes; valid until the stream changes.
  std::string_view Bytes() const noexcept { return {reinterpret_cast<const char*>(FData.data()), FData.size()}; }

  // Replace the content with the whole of AStream (from its start) or of a file; the position
  // becomes 0.
  void LoadFromStream(TStream& AStream);
  void LoadFromFile(const std::string& AFileName);
  // Write the whole content at the target's position, or into a new file.
  void SaveToStream(TStream& AStream);
  void SaveToFile(const std::string& AFileName);

private:
  std::vector<std::uint8_t> FData;
  std::int64_t FPosition = 0;
};

// A stream over a buffer it does not own: read-only, or writable within its fixed size.
class TPointerStream : public TStream {
public:
  TPointerStream(const void* ABuffer, std::int64_t ASize);
  TPointerStream(void* ABuffer, std::int64_t ASize, bool AReadOnly = false);

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  std::int64_t GetSize() override { return FSize; }
  // The size is fixed: raises EStreamError.
  void SetSize(std::int64_t ANewSize) override;

private:
  std::uint8_t* FBuffer;
  std::int64_t FSize;
  std::int64_t FPosition = 0;
  bool FReadOnly;
};

// File modes: one of fmCreate or the three open modes, or-ed with a share flag. Share flags
// are accepted and not enforced.
inline constexpr std::uint16_t fmCreate = 0xFF00;
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareCompat = 0x0000;
inline constexpr std::uint16_t fmShareExclusive = 0x0010;
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint16_t fmShareDenyRead = 0x0030;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;

// A stream over an open file descriptor, which it does not close.
class THandleStream : public TStream {
public:
  explicit THandleStream(int AHandle) : FHandle(AHandle) {}

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  // Moves the position to the new end, as the run time does; raises EOSError on failure.
  void SetSize(std::int64_t ANewSize) override;
  int Handle() const noexcept { return FHandle; }

protected:
  int FHandle;
};

// A stream over a file it opens and closes. fmCreate creates or empties the file for reading
// and writing. Failure raises EFCreateError 'Cannot create file "name". reason' or
// EFOpenError 'Cannot open file "name". reason'.
class TFileStream : public THandleStream {
public:
  TFileStream(const std::string& AFileName, std::uint16_t AMode, unsigned ARights = 0666);
  ~TFileStream() override;
  const std::string& FileName() const noexcept { return FFileName; }

private:
  std::string FFileName;
};

// ---- String lists -------------------------------------------------------------------------

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// A list of texts. Kept sorted on request, then searched by halving; compares ignoring case
// (CompareText) unless CaseSensitive. Errors raise EStringListError.
class TStringList {
public:
  using TNotifyEvent = std::function<void(TStringList& ASender)>;

  TStringList() = default;
  // Copy with Assign: a copy would take the owner's event handlers along.
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;
  virtual ~TStringList() = default;

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  const std::string& Get(int AIndex) const;
  const std::string& operator[](int AIndex) const { return Get(AIndex); }
  // Not allowed on a sorted list.
  void Put(int AIndex, std::string AValue);

  // Answers the index of the item; in a sorted list with dupIgnore, of the one already there.
  int Add(std::string AValue);
  void AddStrings(const TStringList& AStrings);
  // Not allowed on a sorted list.
  void Insert(int AIndex, std::string AValue);
  void Delete(int AIndex);
  void Clear();

  int IndexOf(std::string_view AValue) const;
  // Sorted lists only: true when found; AIndex is the match, or where it would be inserted.
  bool Find(std::string_view AValue, int& AIndex) const;
  void Sort();

  bool GetSorted() const noexcept { return FSorted; }
  void SetSorted(bool AValue);
  TDuplicates GetDuplicates() const noexcept { return FDuplicates; }
  void SetDuplicates(TDuplicates AValue) noexcept { FDuplicates = AValue; }
  bool GetCaseSensitive() const noexcept { return FCaseSensitive; }
  void SetCaseSensitive(bool AValue);

  // Every line followed by CR LF. Setting splits at CR LF, CR or LF.
  std::string GetText() const;
  void SetText(std::string_view AValue);

  char GetDelimiter() const noexcept { return FDelimiter; }
  void SetDelimiter(char AValue) noexcept { FDelimiter = AValue; }
  char GetQuoteChar() const noexcept { return FQuoteChar; }
  void SetQuoteChar(char AValue) noexcept { FQuoteChar = AValue; }
  bool GetStrictDelimiter() const noexcept { return FStrictDelimiter; }
  void SetStrictDelimiter(bool AValue) noexcept { FStrictDelimiter = AValue; }
  // Items joined by Delimiter, quoted with QuoteChar when they hold the delimiter, the quote
  // or (unless StrictDelimiter) a blank or control character. Reading splits at Delimiter and,
  // unless StrictDelimiter, at blanks too.
  std::string GetDelimitedText() const;
  void SetDelimitedText(std::string_view AValue);
  // The same with ",", '"' and StrictDelimiter false, whatever the list's own settings.
  std::string GetCommaText() const;
  void SetCommaText(std::string_view AValue);

  // name=value items.
  char GetNameValueSeparator() const noexcept { return FNameValueSeparator; }
  void SetNameValueSeparator(char AValue) noexcept { FNameValueSeparator = AValue; }
  std::string Names(int AIndex) const;
  std::string ValueFromIndex(int AIndex) const;
  int IndexOfName(std::string_view AName) const;
  std::string GetValue(std::string_view AName) const;
  // An empty value removes the item; in a sorted list the item takes its sorted place.
  void SetValue(std::string_view AName, std::string_view AValue);

  // Same count and the same texts, exactly.
  bool Equals(const TStringList& AOther) const noexcept;
  // Copies the items. The list keeps its own settings (sorting, duplicates, case,
  // delimiters), which its owner chose, and applies them to the items.
  void Assign(const TStringList& ASource);

  // Events fire around each change, not while an update is pending; BeginUpdate fires
  // OnChanging and the last EndUpdate OnChange.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const noexcept { return FUpdateCount; }
  void SetOnChange(TNotifyEvent AEvent) { FOnChange = std::move(AEvent); }
  void SetOnChanging(TNotifyEvent AEvent) { FOnChanging = std::move(AEvent); }
  const TNotifyEvent& GetOnChange() const noexcept { return FOnChange; }
  const TNotifyEvent& GetOnChanging() const noexcept { return FOnChanging; }

  // Text files: written as UTF-8 without a byte-order mark unless told otherwise; read by
  // their byte-order mark, else in the given encoding.
  void LoadFromStream(TStream& AStream, TTextEncoding AEncoding = TTextEncoding::Utf8);
  void SaveToStream(TStream& AStream, TTextEncoding AEncoding = TTextEncoding::Utf8) const;
  void LoadFromFile(const std::string& AFileName, TTextEncoding AEncoding = TTextEncoding::Utf8);
  void SaveToFile(const std::string& AFileName, TTextEncoding AEncoding = TTextEncoding::Utf8) const;

  std::vector<std::string>::const_iterator begin() const noexcept { return FItems.begin(); }
  std::vector<std::string>::const_iterator end() const noexcept { return FItems.end(); }

protected:
  // Descendants may order and notify in their own way.
  virtual int CompareStrings(std::string_view A, std::string_view B) const noexcept;
  virtual void Changing();
  virtual void Changed();

private:
  void CheckIndex(int AIndex, bool AAllowEnd = false) const;
  void CheckNotSorted() const;
  void InsertItem(int AIndex, std::string AValue);
  std::string JoinDelimited(char ADelimiter, char AQuote, bool AStrict) const;
  void SplitDelimited(std::string_view AValue, char ADelimiter, char AQuote, bool AStrict);

  std::vector<std::string> FItems;
  bool FSorted = false;
  TDuplicates FDuplicates = TDuplicates::dupIgnore;
  bool FCaseSensitive = false;
  char FDelimiter = ',';
  char FQuoteChar = '"';
  bool FStrictDelimiter = false;
  char FNameValueSeparator = '=';
  int FUpdateCount = 0;
  TNotifyEvent FOnChange;
  TNotifyEvent FOnChanging;
};

} // namespace quil
