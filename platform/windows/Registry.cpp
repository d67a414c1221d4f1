/*
 * Keeps a Windows-style registry in an SQLite database, with keys in one table and values in
 * another. A call that names a key resolves it to a hive and a folded path, opens a TSession and
 * runs cached statements on the connection that session holds; changes go through
 * TStoreConnection::Write. TStore pools idle connections for the process, while a TRegistryBatch
 * ties one to its thread so that the writes made there commit together. Failures travel inside as
 * exceptions: EKeyError brings a Windows code, the rest pass through StoreFailed, and the code
 * ends up in FLastError.
 */
#include "platform/windows/Registry.h"
#include "platform/Posix.h"

#include "platform/rtl/TextEncoding.h"

#include "platform/PlatformPaths.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/EventLog.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace quil {

namespace {

// Writers queue behind each other; a write of another process never takes this long.
constexpr int BusyTimeoutMs = 30000;
// EnsureSchema writes this number into the store as a literal, so both have to change together.
constexpr int SchemaVersion = 1;
constexpr std::size_t MaxKeyNameLength = 255;
constexpr std::size_t MaxValueNameLength = 16383;

// A key's path is its folded full path, unique within the hive, and parent is the id of the row
// above (0 for a hive's root). Values carry a folded name for look-up beside the name as first
// written; PutData's ON CONFLICT relies on UNIQUE(key, folded).
constexpr const char* SchemaSql = R"sql(
CREATE TABLE IF NOT EXISTS reg_keys(
  id INTEGER PRIMARY KEY,
  hive TEXT NOT NULL,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL,
  path TEXT NOT NULL,
  UNIQUE(hive, path));
CREATE INDEX IF NOT EXISTS reg_keys_parent ON reg_keys(parent);
CREATE TABLE IF NOT EXISTS reg_values(
  key INTEGER NOT NULL,
  folded TEXT NOT NULL,
  name TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, folded));
)sql";

// A failure of the store itself (I/O, a locked database past the time-out, a broken file).
struct EStoreError : std::runtime_error {
  EStoreError(const std::string& AText, int ACode = SQLITE_ERROR) : std::runtime_error(AText), Code(ACode) {}
  int Code; // SQLite's primary result code
};

// Reads the error from the connection, so it must run before any further call on it. The mask
// turns an extended code into its primary one: 517 (SQLITE_BUSY_SNAPSHOT) & 0xFF is 5
// (SQLITE_BUSY).
EStoreError StoreError(sqlite3* ADb) {
  return EStoreError(sqlite3_errmsg(ADb), sqlite3_errcode(ADb) & 0xFF);
}

struct TStoreProblem {
  std::mutex Lock;
  std::string Text;
};

TStoreProblem& LastStoreProblem() {
  // Never destroyed: registry reads may run from other libraries' exit code.
  static TStoreProblem* problem = new TStoreProblem;
  return *problem;
}

// A store that fails is told once to the event log and kept for StoreProblem; the store stays
// as it is, for the administrator to mend or replace.
int StoreFailed() noexcept {
  // Rethrows the exception being handled to learn its type, so this function works only when
  // called from a catch block; elsewhere the bare throw ends the process. An exception other than
  // EStoreError leaves the kept text as it was and still answers the I/O code.
  try {
    throw;
  } catch (const EStoreError& e) {
    const bool damaged = e.Code == SQLITE_CORRUPT || e.Code == SQLITE_NOTADB;
    const std::string text = fmt::format("The registry store \"{}\" {}: {}", platform::RegistryPath().string(),
                                         damaged ? "is damaged" : "cannot be used", e.what());
    {
      std::lock_guard lock(LastStoreProblem().Lock);
      LastStoreProblem().Text = text;
    }
#ifndef QUIL_PLATFORM_COPY
    try {
      platform::RaiseCondition("registry store", text);
    } catch (const std::exception&) {
    }
#endif
  } catch (...) {
  }
  return ERROR_REGISTRY_IO_FAILED;
}

// A key operation that fails for a reason Windows would report with this code.
struct EKeyError {
  // The type has no base class, so catch (const std::exception&) does not take it for a store
  // failure; each caller of Resolve has a handler of its own for it.
  int Code;
};

class TStoreConnection;

// A short loan of a statement that the connection caches. The destructor resets it, which ends its
// read or write, and clears the bindings for the next user. Two live objects for the same SQL
// would share one sqlite3_stmt and disturb each other, and each must be gone before its session
// gives the connection back.
class TStatement {
public:
  TStatement(sqlite3* ADb, sqlite3_stmt* AStmt) : FDb(ADb), FStmt(AStmt) {}
  ~TStatement() {
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
  }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  TStatement& Bind(int AIndex, std::int64_t AValue) {
    Check(sqlite3_bind_int64(FStmt, AIndex, AValue));
    return *this;
  }
  TStatement& Bind(int AIndex, std::string_view AText) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary such as
    // LowerCase(AName) may die before Step.
    Check(sqlite3_bind_text(FStmt, AIndex, AText.data(), static_cast<int>(AText.size()), SQLITE_TRANSIENT));
    return *this;
  }
  TStatement& BindBlob(int AIndex, std::string_view AData) {
    // A null pointer would bind NULL; the column takes an empty blob.
    Check(sqlite3_bind_blob(FStmt, AIndex, AData.empty() ? "" : AData.data(), static_cast<int>(AData.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  // True while a row is there.
  bool Step() {
    // A failed step throws rather than ending the loop, so a read cut short cannot pass for a
    // complete one.
    int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW)
      return true;
    if (rc == SQLITE_DONE)
      return false;
    throw StoreError(FDb);
  }
  void Run() {
    while (Step()) {
    }
  }
  std::int64_t Int(int ACol) const { return sqlite3_column_int64(FStmt, ACol); }
  std::string Text(int ACol) const {
    // Reading the column as a blob and taking its length from sqlite3_column_bytes keeps zero
    // bytes inside the data. SQLite answers a null pointer for an empty blob, which becomes an
    // empty string.
    const auto* p = sqlite3_column_blob(FStmt, ACol);
    int n = sqlite3_column_bytes(FStmt, ACol);
    return p == nullptr ? std::string{} : std::string(static_cast<const char*>(p), n);
  }

private:
  void Check(int ARc) {
    if (ARc != SQLITE_OK)
      throw StoreError(FDb);
  }
  sqlite3* FDb;
  sqlite3_stmt* FStmt;
};

// The store is root's alone: the folders it makes are 0700, and the store with its journal
// files is 0600, also when an earlier version left it readable to others.
void MakePrivateFolders(const std::filesystem::path& AFolder) {
  // Works from the top down: for "/a/b/c" with only "/a" there, it makes "/a/b" and then "/a/b/c".
  if (AFolder.empty() || std::filesystem::exists(AFolder))
    return;
  MakePrivateFolders(AFolder.parent_path());
  ::mkdir(AFolder.c_str(), 0700);
}

void KeepPrivate(const std::filesystem::path& AStore) {
  // Creating the file here, before SQLite would, gives it a private mode from the start; SQLite
  // takes an empty file as a new database. O_NOFOLLOW declines a symbolic link at that name.
  if (const platform::TFileDescriptor fd(::open(AStore.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)); fd) {
    struct stat st {};
    if (::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0600)
      ::fchmod(fd.Get(), 0600);
  }
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const std::string companion = AStore.string() + suffix;
    struct stat st {};
    if (::lstat(companion.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 07777) != 0600)
      ::chmod(companion.c_str(), 0600);
  }
}

// One open database with its prepared statements. The handle is opened without SQLite's own mutex,
// so only one thread at a time may use a connection; TStore and TThreadBatch hand it out that way.
class TStoreConnection {
public:
  explicit TStoreConnection(const std::filesystem::path& APath) {
    MakePrivateFolders(APath.parent_path());
    KeepPrivate(APath);
    int rc =
        sqlite3_open_v2(APath.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string message = FDb != nullptr ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc);
      sqlite3_close(FDb);
      throw EStoreError("cannot open the registry store " + APath.string() + ": " + message, rc & 0xFF);
    }
    try {
      sqlite3_busy_timeout(FDb, BusyTimeoutMs);
      // Switching to WAL needs a moment without other writers; the busy handler covers most
      // of it, the loop the rest.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BusyTimeoutMs);
      for (;;) {
        rc = sqlite3_exec(FDb, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
          break;
        if ((rc & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() > deadline)
          throw StoreError(FDb);
      }
      // In WAL mode FULL syncs the log at every commit, so a write is on its way to the disk
      // before the commit answers.
      Exec("PRAGMA synchronous=FULL");
      EnsureSchema();
    } catch (...) {
      sqlite3_close(FDb);
      throw;
    }
  }
  ~TStoreConnection() {
    // Statements go first: sqlite3_close refuses to close a handle that still has prepared ones.
    for (auto& [sql, stmt] : FStatements)
      sqlite3_finalize(stmt);
    sqlite3_close(FDb);
  }
  TStoreConnection(const TStoreConnection&) = delete;
  TStoreConnection& operator=(const TStoreConnection&) = delete;

  // The cache compares the pointer, not the text, so ASql must stay at its address for the
  // connection's life: a literal or a static string. A temporary could leave its address to
  // different SQL, and the old statement would answer for it.
  TStatement Query(const char* ASql) {
    auto it = FStatements.find(ASql);
    if (it == FStatements.end()) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v3(FDb, ASql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        throw StoreError(FDb);
      it = FStatements.emplace(ASql, stmt).first;
    }
    return TStatement(FDb, it->second);
  }

  void Exec(const char* ASql) {
    if (sqlite3_exec(FDb, ASql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw StoreError(FDb);
  }

  // Runs AWork inside one write transaction; any exception rolls it back. Inside a batch it is
  // a step of the batch's transaction, undone alone when it fails.
  template <typename TWork>
  auto Write(TWork&& AWork) {
    const bool step = FInBatch;
    // BEGIN IMMEDIATE takes the write lock before AWork reads anything, so what it looks up cannot
    // change before it writes. Outside a batch Write cannot nest, since SQLite refuses a BEGIN
    // inside a transaction.
    Exec(step ? "SAVEPOINT quil_write" : "BEGIN IMMEDIATE");
    try {
      if constexpr (std::is_void_v<decltype(AWork())>) {
        AWork();
        EndWrite(step);
      } else {
        auto result = AWork();
        EndWrite(step);
        return result;
      }
    } catch (...) {
      // ROLLBACK TO undoes the step but leaves its savepoint on the stack, so RELEASE has to
      // follow. The plain sqlite3_exec ignores errors, which keeps the first exception as the one
      // the caller gets.
      sqlite3_exec(FDb, step ? "ROLLBACK TO quil_write; RELEASE quil_write" : "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  // One transaction for every write until EndBatch, which commits it or undoes it.
  void BeginBatch() {
    // Holds the store's write lock until EndBatch, so other writers wait for the whole batch.
    // FInBatch follows the BEGIN, so a failed start leaves the connection in its ordinary mode.
    Exec("BEGIN IMMEDIATE");
    FInBatch = true;
  }
  void EndBatch(bool ACommit) {
    FInBatch = false;
    if (ACommit) {
      try {
        Commit();
        return;
      } catch (...) {
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
    }
    sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
  }

private:
  void EndWrite(bool AStep) {
    if (AStep)
      Exec("RELEASE quil_write");
    else
      Commit();
  }

  // A busy COMMIT leaves the transaction open, so it can be tried again until the deadline; any
  // other code throws, and both callers then roll back.
  void Commit() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BusyTimeoutMs);
    for (;;) {
      int rc = sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK)
        return;
      if ((rc & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() > deadline)
        throw StoreError(FDb);
    }
  }

  int UserVersion() {
    TStatement st = Query("PRAGMA user_version");
    return st.Step() ? static_cast<int>(st.Int(0)) : 0;
  }

  void EnsureSchema() {
    if (UserVersion() == SchemaVersion)
      return;
    Write([&] {
      // Asked again under the write lock, as another process may have made the tables since the
      // first look. Tables and number commit together, so 0 means that nothing has been made yet.
      int version = UserVersion();
      if (version == 0) {
        Exec(SchemaSql);
        Exec("PRAGMA user_version=1");
      } else if (version != SchemaVersion) {
        throw EStoreError("the registry store has the unknown format " + std::to_string(version));
      }
    });
  }

  sqlite3* FDb = nullptr;
  bool FInBatch = false;
  std::unordered_map<const char*, sqlite3_stmt*> FStatements;
};

// The process's connections, each used by one thread at a time.
class TStore {
public:
  static TStore& Instance() {
    // Never destroyed: registry reads may run from other libraries' exit code.
    static TStore* store = new TStore;
    return *store;
  }

  std::unique_ptr<TStoreConnection> Take() {
    std::filesystem::path path = platform::RegistryPath();
    {
      std::lock_guard lock(FLock);
      if (FPid != getpid()) {
        // After a fork the inherited connections belong to the parent; leave them alone.
        for (auto& c : FIdle)
          (void)c.release();
        FIdle.clear();
        FPid = getpid();
      }
      // Idle connections belong to FPath; when the path changes they are closed, so none of them
      // serves the wrong file.
      if (path != FPath) {
        FIdle.clear();
        FPath = path;
      }
      if (!FIdle.empty()) {
        auto c = std::move(FIdle.back());
        FIdle.pop_back();
        return c;
      }
    }
    // Opens outside the lock, because the switch to WAL can wait for up to 30 seconds and other
    // threads would wait with it.
    return std::make_unique<TStoreConnection>(path);
  }

  void Give(std::unique_ptr<TStoreConnection> AConnection, const std::filesystem::path& APath) {
    std::lock_guard lock(FLock);
    // A connection that finds no place, because the path has changed or eight are idle already, is
    // closed when AConnection goes out of scope.
    if (FPid == getpid() && APath == FPath && FIdle.size() < MaxIdle)
      FIdle.push_back(std::move(AConnection));
  }

private:
  static constexpr std::size_t MaxIdle = 8;
  std::mutex FLock;
  pid_t FPid = getpid();
  std::filesystem::path FPath;
  std::vector<std::unique_ptr<TStoreConnection>> FIdle;
};

// Looking for or deleting a key must not create the store: a program asked only for its
// usage, or started before anything was installed, leaves no trace.
bool StoreIsMissing() {
  // An error while looking answers false, so the caller goes on to open the store and the real
  // failure gets reported.
  std::error_code error;
  return !std::filesystem::exists(platform::RegistryPath(), error) && !error;
}

// The batch this thread writes in, if any (TRegistryBatch).
struct TThreadBatch {
  // Each session compares this with the current RegistryPath, so the batch serves only operations
  // on the store it was begun on.
  std::filesystem::path Path;
  std::unique_ptr<TStoreConnection> Connection;
};
// Points into the FState of the thread's outermost TRegistryBatch and is null outside one. As it
// is thread_local, a batch must end on the thread where it began.
thread_local TThreadBatch* GThreadBatch = nullptr;

// A connection borrowed from the store for one operation: the thread's batch's, when it writes
// in one to the same store.
class TSession {
public:
  // A batch's connection stays with the batch: FConnection is then empty, and the destructor gives
  // nothing back.
  TSession() : FPath(platform::RegistryPath()) {
    if (GThreadBatch != nullptr && GThreadBatch->Path == FPath)
      FBatch = GThreadBatch->Connection.get();
    else
      FConnection = TStore::Instance().Take();
  }
  ~TSession() {
    if (FConnection)
      TStore::Instance().Give(std::move(FConnection), FPath);
  }
  TStoreConnection* operator->() { return Connection(); }
  TStoreConnection& operator*() { return *Connection(); }

private:
  TStoreConnection* Connection() { return FBatch != nullptr ? FBatch : FConnection.get(); }
  std::filesystem::path FPath;
  TStoreConnection* FBatch = nullptr;
  std::unique_ptr<TStoreConnection> FConnection;
};

struct TStoredValue {
  std::uint32_t Type = REG_NONE;
  std::string Data;
};

// Least significant byte first, as Windows stores numbers: EncodeLE(0x12345678, 4) gives 78 56 34
// 12.
std::string EncodeLE(std::uint64_t AValue, int ABytes) {
  std::string result(ABytes, '\0');
  for (int i = 0; i < ABytes; ++i)
    result[i] = static_cast<char>((AValue >> (8 * i)) & 0xFF);
  return result;
}

// Goes from the last byte to the first: 78 56 34 12 builds 0x12, 0x1234, 0x123456 and 0x12345678.
// The unsigned cast keeps a byte of 0x80 or more from spreading its sign bit. Callers check the
// length first, as more than eight bytes would lose the highest ones.
std::uint64_t DecodeLE(std::string_view AData) {
  std::uint64_t result = 0;
  for (std::size_t i = AData.size(); i-- > 0;)
    result = (result << 8) | static_cast<unsigned char>(AData[i]);
  return result;
}

// Stored form of a multi-string: each string followed by a zero byte.
std::vector<std::string> SplitMultiString(std::string_view AData) {
  // Empty strings survive, since the stored form has no closing mark they could be taken for:
  // "a\0\0b\0" gives "a", "" and "b".
  std::vector<std::string> result;
  std::size_t start = 0;
  for (std::size_t i = 0; i < AData.size(); ++i) {
    if (AData[i] == '\0') {
      result.emplace_back(AData.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < AData.size())
    result.emplace_back(AData.substr(start));
  return result;
}

// UTF-16 code units of a UTF-8 text, as Windows would store it.
int WindowsSize(const TStoredValue& AValue) {
  // Answers the byte count a Windows program would be told, not the stored one. "ab" as REG_SZ
  // takes (2 + 1) * 2 = 6 bytes; the multi-string "ab", "c" takes 6 + 4, and 2 for the closing
  // zero, 12 in all.
  std::size_t size = 0;
  switch (AValue.Type) {
  case REG_SZ:
  case REG_EXPAND_SZ:
    size = (Utf16Length(AValue.Data) + 1) * 2;
    break;
  case REG_MULTI_SZ:
    for (const auto& s : SplitMultiString(AValue.Data))
      size += (Utf16Length(s) + 1) * 2;
    size += 2;
    break;
  default:
    size = AValue.Data.size();
  }
  return static_cast<int>(size);
}

// REG_QWORD, REG_MULTI_SZ and REG_NONE have no coarse kind of their own and answer rdUnknown;
// GetValueType tells them apart.
TRegDataType CoarseType(std::uint32_t AType) {
  switch (AType) {
  case REG_SZ:
    return TRegDataType::rdString;
  case REG_EXPAND_SZ:
    return TRegDataType::rdExpandString;
  case REG_DWORD:
    return TRegDataType::rdInteger;
  case REG_BINARY:
    return TRegDataType::rdBinary;
  default:
    return TRegDataType::rdUnknown;
  }
}

// Each user's HKCU lies in the same store under a name with the real user id, such as "HKCU:1000".
// Other roots are refused.
std::string HiveOf(HKEY ARoot) {
  if (ARoot == HKEY_LOCAL_MACHINE)
    return "HKLM";
  if (ARoot == HKEY_CURRENT_USER)
    return "HKCU:" + std::to_string(getuid());
  throw EKeyError{ERROR_INVALID_HANDLE};
}

// AName is folded here, so callers pass it as written; FindKey by contrast expects a path that is
// folded already.
std::optional<TStoredValue> LoadValue(TStoreConnection& AConn, std::int64_t AKey, const std::string& AName) {
  TStatement st = AConn.Query("SELECT type, data FROM reg_values WHERE key=?1 AND folded=?2");
  st.Bind(1, AKey).Bind(2, LowerCase(AName));
  if (!st.Step())
    return std::nullopt;
  return TStoredValue{static_cast<std::uint32_t>(st.Int(0)), st.Text(1)};
}

std::optional<std::int64_t> FindKey(TStoreConnection& AConn, const std::string& AHive, const std::string& APath) {
  TStatement st = AConn.Query("SELECT id FROM reg_keys WHERE hive=?1 AND path=?2");
  st.Bind(1, AHive).Bind(2, APath);
  if (!st.Step())
    return std::nullopt;
  return st.Int(0);
}

bool KeyRowExists(TStoreConnection& AConn, std::int64_t AKey) {
  TStatement st = AConn.Query("SELECT 1 FROM reg_keys WHERE id=?1");
  st.Bind(1, AKey);
  return st.Step();
}

// The caller must have found APath absent within the same transaction, since UNIQUE(hive, path)
// rejects a second row. SQLite picks the id, starting from 1, which leaves 0 free to mean "no
// parent" and "no key open".
std::int64_t InsertKey(TStoreConnection& AConn, const std::string& AHive, std::int64_t AParent,
                       const std::string& AName, const std::string& APath) {
  TStatement st = AConn.Query("INSERT INTO reg_keys(hive, parent, name, path) VALUES(?1, ?2, ?3, ?4) RETURNING id");
  st.Bind(1, AHive).Bind(2, AParent).Bind(3, AName).Bind(4, APath);
  if (!st.Step())
    throw EStoreError("inserting a key answered no row");
  return st.Int(0);
}

// The subtree of APath: the key and every key below it.
constexpr const char* SubtreeCondition = "hive=?1 AND (path=?2 OR (path>=?2||'\\' AND path<?2||']'))";

// ']' directly follows the backslash in byte order, so the range from path + '\' up to path + ']'
// holds just the keys below: for "soft" it takes "soft\x" but not "software". Values go first,
// because they are found through the key rows that the second statement removes.
void DeleteSubtree(TStoreConnection& AConn, const std::string& AHive, const std::string& APath) {
  static const std::string deleteValues =
      std::string("DELETE FROM reg_values WHERE key IN (SELECT id FROM reg_keys WHERE ") + SubtreeCondition + ")";
  static const std::string deleteKeys = std::string("DELETE FROM reg_keys WHERE ") + SubtreeCondition;
  AConn.Query(deleteValues.c_str()).Bind(1, AHive).Bind(2, APath).Run();
  AConn.Query(deleteKeys.c_str()).Bind(1, AHive).Bind(2, APath).Run();
}

std::string ReadErrorText(const std::string& AName) {
  return "Invalid data type for '" + AName + "'";
}

} // namespace

// A key named by a path, resolved against the root or the open key.
struct TRegistry::TTarget {
  std::string Hive;
  std::vector<std::string> Names; // components as written
  std::string Path;               // folded components joined by backslashes
  std::string Spelled;            // components as written, joined by backslashes
};

struct TRegistryBatch::TState : TThreadBatch {};

// Only the outermost batch of a thread owns a transaction. FState stays null for an inner batch
// and for one whose start failed, and Commit and the destructor then have nothing to do.
TRegistryBatch::TRegistryBatch() {
  if (GThreadBatch != nullptr)
    return; // a batch inside a batch joins it
  try {
    auto state = std::make_unique<TState>();
    state->Path = platform::RegistryPath();
    state->Connection = TStore::Instance().Take();
    state->Connection->BeginBatch();
    // Published only after BeginBatch succeeded, so no session can meet a batch connection without
    // its transaction.
    FState = std::move(state);
    GThreadBatch = FState.get();
  } catch (...) {
    // The writes go one by one, and each tells of the store's failure.
    (void)StoreFailed();
  }
}

TRegistryBatch::~TRegistryBatch() {
  if (FState)
    (void)End(false);
}

// True from an inner batch says nothing about the outer one, which may still undo its writes.
// After a failed start the writes have gone one by one, so nothing is left to commit.
bool TRegistryBatch::Commit() {
  return !FState || End(true);
}

bool TRegistryBatch::End(bool ACommit) noexcept {
  GThreadBatch = nullptr;
  std::unique_ptr<TState> state = std::move(FState);
  bool done = true;
  try {
    state->Connection->EndBatch(ACommit);
    // Reached only when EndBatch did not throw; after a failed commit the connection goes away
    // with the state instead of returning to the pool.
    TStore::Instance().Give(std::move(state->Connection), state->Path);
  } catch (...) {
    done = false;
    (void)StoreFailed();
  }
  return done;
}

std::string TRegistry::StoreProblem() {
  std::lock_guard lock(LastStoreProblem().Lock);
  return LastStoreProblem().Text;
}

TRegistry::TRegistry(HKEY ARootKey, REGSAM AAccess) : FRootKey(ARootKey), FAccess(AAccess) {}

TRegistry::~TRegistry() = default;

// The open key's id and path belong to the former root, so they cannot outlive the change.
void TRegistry::SetRootKey(HKEY AValue) {
  CloseKey();
  FRootKey = AValue;
}

bool TRegistry::Fail(int AError) const {
  FLastError = AError;
  return false;
}

// Turns a key name into its parts. With "Software\Quil" open, "Platform" and
// "\Software\Quil\Platform" name the same key; with no key open, names count from the root. An
// empty name is the open key itself. Empty parts are skipped, so doubled and trailing backslashes
// make no difference.
TRegistry::TTarget TRegistry::Resolve(const std::string& AKey) const {
  TTarget target;
  target.Hive = HiveOf(FRootKey);
  std::string_view rest = AKey;
  bool relative = rest.empty() || rest.front() != '\\';
  std::string full = (relative && FCurrentKey != 0) ? FCurrentPath + "\\" : std::string{};
  full.append(rest);
  std::size_t start = 0;
  while (start <= full.size()) {
    std::size_t end = full.find('\\', start);
    if (end == std::string::npos)
      end = full.size();
    if (end > start) {
      std::string name = full.substr(start, end - start);
      if (name.size() > MaxKeyNameLength)
        throw EKeyError{ERROR_INVALID_PARAMETER};
      target.Names.push_back(std::move(name));
    }
    start = end + 1;
  }
  for (const auto& name : target.Names) {
    if (!target.Path.empty()) {
      target.Path += '\\';
      target.Spelled += '\\';
    }
    // Path is what look-ups compare; Spelled keeps the caller's case for FCurrentPath, on which
    // later relative names are built.
    target.Path += LowerCase(name);
    target.Spelled += name;
  }
  return target;
}

// The key becomes current only at the end, so a failure leaves the one opened before still open.
bool TRegistry::Open(const std::string& AKey, bool ACanCreate, REGSAM AAccess) {
  try {
    TTarget target = Resolve(AKey);
    if (!ACanCreate && !target.Names.empty() && StoreIsMissing())
      return Fail(ERROR_FILE_NOT_FOUND);
    TSession session;
    std::optional<std::int64_t> id = FindKey(*session, target.Hive, target.Path);
    if (!id && (ACanCreate || target.Names.empty())) {
      // The hive's root always exists; it gets its row the first time it is needed.
      id = session->Write([&] {
        TStoreConnection& conn = *session;
        std::string path;
        // Each key is looked for again inside the transaction, as another process may have added
        // some since the first look. On an empty store, creating "Software\Quil" inserts "",
        // "software" and "software\quil", each below the one before.
        std::int64_t parent = FindKey(conn, target.Hive, "").value_or(0);
        if (parent == 0)
          parent = InsertKey(conn, target.Hive, 0, "", "");
        for (const auto& name : target.Names) {
          if (!path.empty())
            path += '\\';
          path += LowerCase(name);
          auto existing = FindKey(conn, target.Hive, path);
          parent = existing ? *existing : InsertKey(conn, target.Hive, parent, name, path);
        }
        return parent;
      });
    }
    if (!id)
      return Fail(ERROR_FILE_NOT_FOUND);
    FCurrentKey = *id;
    FCurrentAccess = AAccess;
    FCurrentPath = target.Spelled;
    FLastError = ERROR_SUCCESS;
    return true;
  } catch (const EKeyError& e) {
    return Fail(e.Code);
  } catch (const std::exception&) {
    return Fail(StoreFailed());
  }
}

bool TRegistry::OpenKey(const std::string& AKey, bool ACanCreate) {
  return Open(AKey, ACanCreate, FAccess);
}

bool TRegistry::OpenKeyReadOnly(const std::string& AKey) {
  // Only the two WOW64 bits come over from FAccess. KEY_READ lacks KEY_SET_VALUE, so PutData and
  // DeleteValue refuse a key opened this way, whatever FAccess allows.
  return Open(AKey, false, KEY_READ | (FAccess & (KEY_WOW64_32KEY | KEY_WOW64_64KEY)));
}

void TRegistry::CloseKey() {
  FCurrentKey = 0;
  FCurrentAccess = 0;
  FCurrentPath.clear();
}

bool TRegistry::CreateKey(const std::string& AKey) {
  // Open would leave the new key open, so the current one is put back on success and failure
  // alike. FLastError keeps Open's code for a caller who catches the exception.
  std::int64_t key = FCurrentKey;
  REGSAM access = FCurrentAccess;
  std::string path = FCurrentPath;
  bool created = Open(AKey, true, FAccess);
  FCurrentKey = key;
  FCurrentAccess = access;
  FCurrentPath = path;
  if (!created)
    throw ERegistryException("Failed to create key " + AKey);
  return true;
}

bool TRegistry::DeleteKey(const std::string& AKey) {
  try {
    TTarget target = Resolve(AKey);
    // The root of a hive cannot be deleted. With a key open, an empty name means that key, not the
    // root.
    if (target.Names.empty())
      return Fail(ERROR_ACCESS_DENIED);
    if (StoreIsMissing())
      return Fail(ERROR_FILE_NOT_FOUND);
    TSession session;
    bool deleted = session->Write([&] {
      TStoreConnection& conn = *session;
      if (!FindKey(conn, target.Hive, target.Path))
        return false;
      DeleteSubtree(conn, target.Hive, target.Path);
      return true;
    });
    if (!deleted)
      return Fail(ERROR_FILE_NOT_FOUND);
    FLastError = ERROR_SUCCESS;
    return true;
  } catch (const EKeyError& e) {
    return Fail(e.Code);
  } catch (const std::exception&) {
    return Fail(StoreFailed());
  }
}

bool TRegistry::KeyExists(const std::string& AKey) const {
  try {
    TTarget target = Resolve(AKey);
    if (target.Names.empty())
      return true;
    if (StoreIsMissing())
      return Fail(ERROR_FILE_NOT_FOUND);
    TSession session;
    if (FindKey(*session, target.Hive, target.Path))
      return true;
    return Fail(ERROR_FILE_NOT_FOUND);
  } catch (const EKeyError& e) {
    return Fail(e.Code);
  } catch (const std::exception&) {
    return Fail(StoreFailed());
  }
}

// Copies the subtree and, with ADelete, removes the original in the same transaction, so a failure
// undoes both. When the source is missing or the destination exists, no key changes. Moving "a" to
// "a\b" is refused, while "a" to "ab" is not, since the test compares with "a\".
void TRegistry::MoveKey(const std::string& AOldName, const std::string& ANewName, bool ADelete) {
  try {
    TTarget source = Resolve(AOldName);
    TTarget dest = Resolve(ANewName);
    if (source.Names.empty() || dest.Names.empty())
      return (void)Fail(ERROR_INVALID_PARAMETER);
    // A key cannot move into its own subtree.
    if (dest.Path == source.Path || dest.Path.starts_with(source.Path + "\\"))
      return (void)Fail(ERROR_INVALID_PARAMETER);
    TSession session;
    session->Write([&] {
      TStoreConnection& conn = *session;
      if (!FindKey(conn, source.Hive, source.Path) || FindKey(conn, dest.Hive, dest.Path))
        return;
      // The destination's parents first, then a copy of every key of the subtree (parents
      // before children, as the paths sort) with its values in their order.
      std::int64_t parent = FindKey(conn, dest.Hive, "").value_or(0);
      if (parent == 0)
        parent = InsertKey(conn, dest.Hive, 0, "", "");
      std::string path;
      for (std::size_t i = 0; i + 1 < dest.Names.size(); ++i) {
        if (!path.empty())
          path += '\\';
        path += LowerCase(dest.Names[i]);
        auto existing = FindKey(conn, dest.Hive, path);
        parent = existing ? *existing : InsertKey(conn, dest.Hive, parent, dest.Names[i], path);
      }
      struct TRow {
        std::int64_t Id, Parent;
        std::string Name, Path;
      };
      // The rows are read to the end before the first copy is inserted, so the query cannot meet
      // the copies.
      std::vector<TRow> rows;
      {
        static const std::string select =
            std::string("SELECT id, parent, name, path FROM reg_keys WHERE ") + SubtreeCondition + " ORDER BY path";
        TStatement st = conn.Query(select.c_str());
        st.Bind(1, source.Hive).Bind(2, source.Path);
        while (st.Step())
          rows.push_back({st.Int(0), st.Int(1), st.Text(2), st.Text(3)});
      }
      std::unordered_map<std::int64_t, std::int64_t> copies;
      for (const auto& row : rows) {
        bool top = row.Id == rows.front().Id;
        // With source "a\b" and destination "c", the row "a\b\x" becomes "c" + "\x"; the source
        // row itself, which sorts first, adds nothing.
        std::string newPath = dest.Path + row.Path.substr(source.Path.size());
        // at() finds the new id because a parent was copied in an earlier round.
        std::int64_t newParent = top ? parent : copies.at(row.Parent);
        copies[row.Id] = InsertKey(conn, dest.Hive, newParent, top ? dest.Names.back() : row.Name, newPath);
        conn.Query("INSERT INTO reg_values(key, folded, name, type, data) "
                   "SELECT ?2, folded, name, type, data FROM reg_values WHERE key=?1 ORDER BY rowid")
            .Bind(1, row.Id)
            .Bind(2, copies[row.Id])
            .Run();
      }
      // The check at the start keeps the destination out of the source's subtree, so this cannot
      // take the copies with it.
      if (ADelete)
        DeleteSubtree(conn, source.Hive, source.Path);
    });
    FLastError = ERROR_SUCCESS;
  } catch (const EKeyError& e) {
    Fail(e.Code);
  } catch (const std::exception&) {
    Fail(StoreFailed());
  }
}

bool TRegistry::HasSubKeys() const {
  if (FCurrentKey == 0)
    return false;
  try {
    TSession session;
    TStatement st = session->Query("SELECT 1 FROM reg_keys WHERE parent=?1 LIMIT 1");
    st.Bind(1, FCurrentKey);
    return st.Step();
  } catch (const std::exception&) {
    return Fail(StoreFailed());
  }
}

// AQuery must be a literal or static text, for the statement cache, and take the key's id as ?1. A
// failure midway empties the list, so callers get all names or none, with the reason in
// FLastError.
std::vector<std::string> TRegistry::ListNames(const char* AQuery) const {
  std::vector<std::string> names;
  if (FCurrentKey == 0)
    return names;
  try {
    TSession session;
    TStatement st = session->Query(AQuery);
    st.Bind(1, FCurrentKey);
    while (st.Step())
      names.push_back(st.Text(0));
  } catch (const std::exception&) {
    Fail(StoreFailed());
    names.clear();
  }
  return names;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
  return ListNames("SELECT name FROM reg_keys WHERE parent=?1 ORDER BY path");
}

std::vector<std::string> TRegistry::GetValueNames() const {
  // A value that is overwritten keeps its row, and so its place in this order.
  return ListNames("SELECT name FROM reg_values WHERE key=?1 ORDER BY rowid");
}

namespace {

// The value of the open key, or empty when there is none (missing, no key open, store
// failure); AError tells which.
std::optional<TStoredValue> Lookup(std::int64_t AKey, const std::string& AName, int& AError) {
  if (AKey == 0) {
    AError = ERROR_INVALID_HANDLE;
    return std::nullopt;
  }
  try {
    TSession session;
    auto value = LoadValue(*session, AKey, AName);
    // Success means only that the value exists; a reader that then refuses its type leaves
    // ERROR_SUCCESS behind.
    AError = value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    return value;
  } catch (const std::exception&) {
    AError = StoreFailed();
    return std::nullopt;
  }
}

} // namespace

bool TRegistry::ValueExists(const std::string& AName) const {
  return Lookup(FCurrentKey, AName, FLastError).has_value();
}

bool TRegistry::DeleteValue(const std::string& AName) {
  if (FCurrentKey == 0)
    return Fail(ERROR_INVALID_HANDLE);
  if ((FCurrentAccess & KEY_SET_VALUE) == 0)
    return Fail(ERROR_ACCESS_DENIED);
  try {
    TSession session;
    bool deleted = session->Write([&] {
      TStatement st = session->Query("DELETE FROM reg_values WHERE key=?1 AND folded=?2 RETURNING 1");
      st.Bind(1, FCurrentKey).Bind(2, LowerCase(AName));
      // RETURNING yields a row for a deleted value, so the first step tells whether there was one;
      // the loop then runs the statement to its end before the transaction commits.
      bool any = st.Step();
      while (st.Step()) {
      }
      return any;
    });
    if (!deleted)
      return Fail(ERROR_FILE_NOT_FOUND);
    FLastError = ERROR_SUCCESS;
    return true;
  } catch (const std::exception&) {
    return Fail(StoreFailed());
  }
}

TRegDataType TRegistry::GetDataType(const std::string& AName) const {
  auto value = Lookup(FCurrentKey, AName, FLastError);
  return value ? CoarseType(value->Type) : TRegDataType::rdUnknown;
}

int TRegistry::GetDataSize(const std::string& AName) const {
  auto value = Lookup(FCurrentKey, AName, FLastError);
  // -1 marks a missing value, because 0 is a real size for empty binary data.
  return value ? WindowsSize(*value) : -1;
}

bool TRegistry::GetDataInfo(const std::string& AName, TRegDataInfo& AValue) const {
  AValue = TRegDataInfo{};
  auto value = Lookup(FCurrentKey, AName, FLastError);
  if (!value)
    return false;
  AValue.RegData = CoarseType(value->Type);
  AValue.DataSize = WindowsSize(*value);
  return true;
}

std::optional<std::uint32_t> TRegistry::GetValueType(const std::string& AName) const {
  auto value = Lookup(FCurrentKey, AName, FLastError);
  return value ? std::optional<std::uint32_t>(value->Type) : std::nullopt;
}

std::string TRegistry::ReadString(const std::string& AName) const {
  auto value = Lookup(FCurrentKey, AName, FLastError);
  // A missing value reads as "" here, while ReadInteger and ReadFloat raise; a caller who must
  // tell missing from empty can use ReadStringValue.
  if (!value)
    return {};
  if (value->Type != REG_SZ && value->Type != REG_EXPAND_SZ)
    throw ERegistryException(ReadErrorText(AName));
  return value->Data;
}

std::int32_t TRegistry::ReadInteger(const std::string& AName) const {
  auto value = Lookup(FCurrentKey, AName, FLastError);
  if (!value)
    throw ERegistryException("Failed to get data for '" + AName + "'");
  // DecodeLE takes data of other lengths too, so the size is checked here; FF FF FF FF reads as
  // -1.
  if (value->Type != REG_DWORD || value->Data.size() != 4)
    throw ERegistryException(ReadErrorText(AName));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(DecodeLE(value->Data)));
}

bool TRegistry::ReadBool(const std::string& AName) const {
  return ReadInteger(AName) != 0;
}

int TRegistry::ReadBinaryData(const std::string& AName, void* ABuffer, int ABufSize) const {
  auto value = Lookup(FCurrentKey, AName, FLastError);
  if (!value)
    return 0;
  bool bytes = value->Type == REG_BINARY || value->Type == REG_NONE || value->Type == REG_QWORD;
  // Data larger than the buffer raises instead of being cut, so a positive answer means the whole
  // value was copied.
  if (!bytes || ABufSize < 0 || value->Data.size() > static_cast<std::size_t>(ABufSize))
    throw ERegistryException(ReadErrorText(AName));
  if (!value->Data.empty())
    std::memcpy(ABuffer, value->Data.data(), value->Data.size());
  return static_cast<int>(value->Data.size());
}

double TRegistry::ReadFloat(const std::string& AName) const {
  auto value = Lookup(FCurrentKey, AName, FLastError);
  if (!value)
    throw ERegistryException("Failed to get data for '" + AName + "'");
  double result = 0;
  // Counterpart of WriteFloat: the eight bytes of the double as they lie in memory, kept as
  // REG_BINARY.
  if (value->Type != REG_BINARY || value->Data.size() != sizeof(result))
    throw ERegistryException(ReadErrorText(AName));
  std::memcpy(&result, value->Data.data(), sizeof(result));
  return result;
}

TDateTime TRegistry::ReadDateTime(const std::string& AName) const {
  return ReadFloat(AName);
}
TDateTime TRegistry::ReadDate(const std::string& AName) const {
  return ReadFloat(AName);
}
TDateTime TRegistry::ReadTime(const std::string& AName) const {
  return ReadFloat(AName);
}

// The optional readers answer nullopt for a missing value and for a wrong type, without raising;
// FLastError is ERROR_FILE_NOT_FOUND in the first case and ERROR_SUCCESS in the second.
std::optional<std::string> TRegistry::ReadStringValue(const std::string& AName) const {
  auto value = Lookup(FCurrentKey, AName, FLastError);
  if (!value || (value->Type != REG_SZ && value->Type != REG_EXPAND_SZ))
    return std::nullopt;
  return std::move(value->Data);
}

std::optional<std::uint32_t> TRegistry::ReadDWordValue(const std::string& AName) const {
  auto value = Lookup(FCurrentKey, AName, FLastError);
  if (!value || value->Type != REG_DWORD || value->Data.size() != 4)
    return std::nullopt;
  return static_cast<std::uint32_t>(DecodeLE(value->Data));
}

std::optional<std::uint64_t> TRegistry::ReadQWordValue(const std::string& AName) const {
  auto value = Lookup(FCurrentKey, AName, FLastError);
  if (!value || value->Type != REG_QWORD || value->Data.size() != 8)
    return std::nullopt;
  return DecodeLE(value->Data);
}

std::optional<std::vector<std::string>> TRegistry::ReadMultiStringValue(const std::string& AName) const {
  auto value = Lookup(FCurrentKey, AName, FLastError);
  if (!value || value->Type != REG_MULTI_SZ)
    return std::nullopt;
  return SplitMultiString(value->Data);
}

std::optional<std::vector<std::uint8_t>> TRegistry::ReadBytesValue(const std::string& AName,
                                                                   std::uint32_t AType) const {
  auto value = Lookup(FCurrentKey, AName, FLastError);
  // The stored type has to match AType exactly, and only REG_BINARY and REG_NONE are served; a
  // REG_QWORD, which ReadBinaryData takes, is turned down.
  if (!value || value->Type != AType || (AType != REG_BINARY && AType != REG_NONE))
    return std::nullopt;
  return std::vector<std::uint8_t>(value->Data.begin(), value->Data.end());
}

void TRegistry::PutData(const std::string& AName, std::uint32_t AType, std::string AData) {
  auto fail = [&](int AError) {
    FLastError = AError;
    throw ERegistryException("Failed to set data for '" + AName + "'");
  };
  if (FCurrentKey == 0)
    fail(ERROR_INVALID_HANDLE);
  if ((FCurrentAccess & KEY_SET_VALUE) == 0)
    fail(ERROR_ACCESS_DENIED);
  if (AName.size() > MaxValueNameLength)
    fail(ERROR_INVALID_PARAMETER);
  int error = ERROR_SUCCESS;
  try {
    TSession session;
    // A deleted key comes back as a code rather than an exception, so Write ends normally, having
    // changed nothing, and fail raises it below.
    error = session->Write([&] {
      TStoreConnection& conn = *session;
      // A key deleted since it was opened takes no values, as on Windows.
      if (!KeyRowExists(conn, FCurrentKey))
        return ERROR_KEY_DELETED;
      // On a conflict only type and data change: writing "NAME" over "Name" keeps the first
      // spelling and the row.
      conn.Query("INSERT INTO reg_values(key, folded, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                 "ON CONFLICT(key, folded) DO UPDATE SET type=excluded.type, data=excluded.data")
          .Bind(1, FCurrentKey)
          .Bind(2, LowerCase(AName))
          .Bind(3, AName)
          .Bind(4, static_cast<std::int64_t>(AType))
          .BindBlob(5, AData)
          .Run();
      return ERROR_SUCCESS;
    });
  } catch (const std::exception&) {
    error = StoreFailed();
  }
  if (error != ERROR_SUCCESS)
    fail(error);
  FLastError = ERROR_SUCCESS;
}

void TRegistry::WriteString(const std::string& AName, const std::string& AValue) {
  PutData(AName, REG_SZ, AValue);
}

void TRegistry::WriteExpandString(const std::string& AName, const std::string& AValue) {
  PutData(AName, REG_EXPAND_SZ, AValue);
}

void TRegistry::WriteInteger(const std::string& AName, std::int32_t AValue) {
  // The cast to unsigned keeps the bit pattern: -1 is stored as FF FF FF FF.
  PutData(AName, REG_DWORD, EncodeLE(static_cast<std::uint32_t>(AValue), 4));
}

void TRegistry::WriteBool(const std::string& AName, bool AValue) {
  WriteInteger(AName, AValue ? 1 : 0);
}

void TRegistry::WriteBinaryData(const std::string& AName, const void* ABuffer, int ABufSize) {
  // A null buffer is accepted with a size of zero, which stores an empty value.
  if (ABufSize < 0 || (ABufSize > 0 && ABuffer == nullptr)) {
    FLastError = ERROR_INVALID_PARAMETER;
    throw ERegistryException("Failed to set data for '" + AName + "'");
  }
  PutData(AName, REG_BINARY, ABufSize == 0 ? std::string{} : std::string(static_cast<const char*>(ABuffer), ABufSize));
}

void TRegistry::WriteFloat(const std::string& AName, double AValue) {
  WriteBinaryData(AName, &AValue, sizeof(AValue));
}

void TRegistry::WriteDateTime(const std::string& AName, TDateTime AValue) {
  WriteFloat(AName, AValue);
}
void TRegistry::WriteDate(const std::string& AName, TDateTime AValue) {
  WriteFloat(AName, AValue);
}
void TRegistry::WriteTime(const std::string& AName, TDateTime AValue) {
  WriteFloat(AName, AValue);
}

void TRegistry::WriteQWord(const std::string& AName, std::uint64_t AValue) {
  PutData(AName, REG_QWORD, EncodeLE(AValue, 8));
}

void TRegistry::WriteMultiString(const std::string& AName, const std::vector<std::string>& AValue) {
  std::string data;
  for (const auto& s : AValue) {
    // A NUL inside a string would be read back as its end and split it: "a\0b" would return as "a"
    // and "b".
    if (s.find('\0') != std::string::npos) {
      FLastError = ERROR_INVALID_PARAMETER;
      throw ERegistryException("Failed to set data for '" + AName + "'");
    }
    data += s;
    // The list "a", "bc" becomes 61 00 62 63 00; an empty list is stored as no bytes at all, and a
    // list of one empty string as a single 00.
    data += '\0';
  }
  PutData(AName, REG_MULTI_SZ, std::move(data));
}

void TRegistry::WriteRegNone(const std::string& AName, const std::vector<std::uint8_t>& AValue) {
  PutData(AName, REG_NONE, std::string(AValue.begin(), AValue.end()));
}

} // namespace quil
