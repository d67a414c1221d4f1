#pragma once
// The registry: a SQLite store at platform::RegistryPath() shared by every process and thread.
// Key paths are backslash-separated and, like value names, compared ignoring ASCII case; the
// spelling first written is kept for enumeration. The 32- and 64-bit views are one store.

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WindowsErrors.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quil {

QUIL_DECLARE_EXCEPTION(ERegistryException, Exception);

using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u; // one hive per user id
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

// Access rights as the Windows calls take them. Only KEY_SET_VALUE is enforced: a key opened
// without it refuses writes. The WOW64 view flags are accepted and change nothing.
using REGSAM = std::uint32_t;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Value types, numbered as Windows numbers them.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_QWORD = 11;

// The coarse type that GetDataType answers: REG_SZ, REG_EXPAND_SZ, REG_DWORD and REG_BINARY
// have their own; every other type, and a missing value, is rdUnknown.
enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
  TRegDataType RegData = TRegDataType::rdUnknown;
  int DataSize = 0;
};

// Every registry write of this thread, until Commit, is one transaction of the store: many
// values cost one durable write. Without Commit the writes are undone; a batch begun inside
// another joins it. Reads of the thread see its writes; other threads see them at the commit.
class TRegistryBatch {
public:
  TRegistryBatch();
  ~TRegistryBatch();
  TRegistryBatch(const TRegistryBatch&) = delete;
  TRegistryBatch& operator=(const TRegistryBatch&) = delete;
  // False when the store failed (TRegistry::StoreProblem says why); the writes are then undone.
  [[nodiscard]] bool Commit();

private:
  struct TState;
  [[nodiscard]] bool End(bool ACommit) noexcept;
  std::unique_ptr<TState> FState;
};

class TRegistry {
public:
  explicit TRegistry(HKEY ARootKey = HKEY_CURRENT_USER, REGSAM AAccess = KEY_ALL_ACCESS);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return FRootKey; }
  // Closes the open key.
  void SetRootKey(HKEY AValue);
  REGSAM Access() const { return FAccess; }
  void SetAccess(REGSAM AValue) { FAccess = AValue; }
  // The path of the open key below the root, without a leading backslash; empty when none.
  const std::string& CurrentPath() const { return FCurrentPath; }
  bool HasCurrentKey() const { return FCurrentKey != 0; }
  // The Windows error code of the last operation that failed; ERROR_REGISTRY_IO_FAILED when
  // the store itself failed, and StoreProblem then says why.
  int LastError() const { return FLastError; }
  // The last failure of the store in this process ("... is damaged: ..."); empty when none.
  static std::string StoreProblem();

  // A path that begins with a backslash starts at the root, any other at the open key (or the
  // root when none is open). OpenKey makes the key the open one; with ACanCreate it creates
  // the missing keys of the path.
  [[nodiscard]] bool OpenKey(const std::string& AKey, bool ACanCreate);
  [[nodiscard]] bool OpenKeyReadOnly(const std::string& AKey);
  void CloseKey();
  // Creates the key without opening it; raises ERegistryException when that fails.
  [[nodiscard]] bool CreateKey(const std::string& AKey);
  // Deletes the key with all its subkeys and values.
  [[nodiscard]] bool DeleteKey(const std::string& AKey);
  bool KeyExists(const std::string& AKey) const;
  // Copies the key with its subtree to ANewName (both relative like OpenKey), then deletes
  // the old key when ADelete is set. Nothing happens when the target exists already.
  void MoveKey(const std::string& AOldName, const std::string& ANewName, bool ADelete);
  bool HasSubKeys() const;
  // Subkey names in their stored spelling, ordered ignoring case; value names in the order
  // they were created. Empty when no key is open.
  std::vector<std::string> GetKeyNames() const;
  std::vector<std::string> GetValueNames() const;

  // Value operations work on the open key; "" names the key's default value.
  bool ValueExists(const std::string& AName) const;
  [[nodiscard]] bool DeleteValue(const std::string& AName);
  TRegDataType GetDataType(const std::string& AName) const;
  // Size as Windows reports it (strings in UTF-16 with their terminators); -1 when missing.
  int GetDataSize(const std::string& AName) const;
  bool GetDataInfo(const std::string& AName, TRegDataInfo& AValue) const;
  // The exact type (REG_SZ, REG_QWORD, ...); empty when the value is missing.
  std::optional<std::uint32_t> GetValueType(const std::string& AName) const;

  // Reads that raise ERegistryException "Invalid data type for 'X'" for a value of another
  // type. ReadString answers "" for a missing value; the others raise
  // "Failed to get data for 'X'". ReadBinaryData answers the size read, 0 when missing; it
  // reads REG_BINARY, REG_NONE and REG_QWORD values and raises for the string and integer types
  // or a buffer that is too small.
  std::string ReadString(const std::string& AName) const;
  std::int32_t ReadInteger(const std::string& AName) const;
  bool ReadBool(const std::string& AName) const;
  int ReadBinaryData(const std::string& AName, void* ABuffer, int ABufSize) const;
  // Doubles stored as 8 binary bytes.
  double ReadFloat(const std::string& AName) const;
  TDateTime ReadDateTime(const std::string& AName) const;
  TDateTime ReadDate(const std::string& AName) const;
  TDateTime ReadTime(const std::string& AName) const;

  // Reads that never raise: empty when no key is open, the value is missing or is of another
  // type. ReadStringValue takes REG_SZ and REG_EXPAND_SZ; ReadBytesValue REG_BINARY or
  // REG_NONE as asked.
  std::optional<std::string> ReadStringValue(const std::string& AName) const;
  std::optional<std::uint32_t> ReadDWordValue(const std::string& AName) const;
  std::optional<std::uint64_t> ReadQWordValue(const std::string& AName) const;
  std::optional<std::vector<std::string>> ReadMultiStringValue(const std::string& AName) const;
  std::optional<std::vector<std::uint8_t>> ReadBytesValue(const std::string& AName,
                                                          std::uint32_t AType = REG_BINARY) const;

  // Writes replace type and data in one transaction and raise ERegistryException
  // "Failed to set data for 'X'" when they fail.
  void WriteString(const std::string& AName, const std::string& AValue);
  void WriteExpandString(const std::string& AName, const std::string& AValue);
  void WriteInteger(const std::string& AName, std::int32_t AValue);
  void WriteBool(const std::string& AName, bool AValue);
  void WriteBinaryData(const std::string& AName, const void* ABuffer, int ABufSize);
  void WriteFloat(const std::string& AName, double AValue);
  void WriteDateTime(const std::string& AName, TDateTime AValue);
  void WriteDate(const std::string& AName, TDateTime AValue);
  void WriteTime(const std::string& AName, TDateTime AValue);
  void WriteQWord(const std::string& AName, std::uint64_t AValue);
  // No string may contain a zero character.
  void WriteMultiString(const std::string& AName, const std::vector<std::string>& AValue);
  void WriteRegNone(const std::string& AName, const std::vector<std::uint8_t>& AValue);

private:
  struct TTarget;
  TTarget Resolve(const std::string& AKey) const;
  [[nodiscard]] bool Open(const std::string& AKey, bool ACanCreate, REGSAM AAccess);
  void PutData(const std::string& AName, std::uint32_t AType, std::string AData);
  bool Fail(int AError) const;
  // The first column of AQuery's rows, with the open key bound to ?1.
  std::vector<std::string> ListNames(const char* AQuery) const;

  HKEY FRootKey;
  REGSAM FAccess;
  std::int64_t FCurrentKey = 0; // row of the open key; 0 when none
  REGSAM FCurrentAccess = 0;
  std::string FCurrentPath;
  mutable int FLastError = ERROR_SUCCESS;
};

} // namespace quil
