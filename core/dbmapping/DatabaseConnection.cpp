/*
 * Runs SQL on a SQLite database and turns its results and errors into the program's own values and
 * exceptions. Execute and QueryFirstRow both go through Prepare, which compiles one statement and
 * binds its parameters, and then step it; the statement is finalized when its holder leaves scope,
 * also on an exception. InTransaction builds nested units from savepoints issued through Execute,
 * with a depth counter that keeps their names apart.
 */
#include "core/dbmapping/DatabaseConnection.h"

#include <memory>

#include <sqlite3.h>

namespace quil {

// Doubling an inner quote keeps it part of the name: a"b becomes "a""b". A NUL is refused, as it
// could end the statement text early.
std::string QuoteIdentifier(std::string_view AName) {
  if (AName.find('\0') != std::string_view::npos)
    throw EDatabaseError("A database name holds a NUL character");
  std::string quoted = "\"";
  for (char c : AName) {
    if (c == '"')
      quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

namespace {

struct TStatementDeleter {
  void operator()(sqlite3_stmt* AStatement) const noexcept { sqlite3_finalize(AStatement); }
};
using TStatement = std::unique_ptr<sqlite3_stmt, TStatementDeleter>;

// sqlite3_errmsg tells of the latest call on the connection, so this has to run before any other
// call on it.
[[noreturn]] void Fail(sqlite3* ADatabase, std::string_view AWhat) {
  throw EDatabaseError::CreateFmt("{}: {}", AWhat, ADatabase ? sqlite3_errmsg(ADatabase) : "out of memory");
}

TStatement Prepare(sqlite3* ADatabase, std::string_view ASql, std::span<const TDatabaseValue> AParams) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(ADatabase, ASql.data(), static_cast<int>(ASql.size()), &raw, &tail) != SQLITE_OK)
    Fail(ADatabase, "Statement refused");
  // Ownership is taken before the checks below, so that each throw still finalizes the statement.
  TStatement statement(raw);
  // SQLite compiles the first statement only and points tail behind it. Blanks and semicolons may
  // follow, so "SELECT 1; " passes and "SELECT 1; SELECT 2" raises.
  for (const char* p = tail; p && p < ASql.data() + ASql.size(); ++p)
    if (*p != ' ' && *p != '\n' && *p != '\r' && *p != '\t' && *p != ';')
      throw EDatabaseError("A statement text holds more than one statement");
  if (!statement)
    throw EDatabaseError("The statement text is empty");
  if (sqlite3_bind_parameter_count(raw) != static_cast<int>(AParams.size()))
    throw EDatabaseError::CreateFmt("The statement takes {} parameters, {} given", sqlite3_bind_parameter_count(raw),
                                    AParams.size());
  for (std::size_t i = 0; i < AParams.size(); ++i) {
    // SQLite numbers parameters from 1, the span from 0.
    const int n = static_cast<int>(i) + 1;
    int result = SQLITE_OK;
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          // SQLITE_TRANSIENT makes SQLite copy texts and blobs. An empty blob needs its own call,
          // because binding a null data pointer would store NULL instead of a blob of length zero.
          if constexpr (std::is_same_v<T, std::monostate>)
            result = sqlite3_bind_null(raw, n);
          else if constexpr (std::is_same_v<T, std::int64_t>)
            result = sqlite3_bind_int64(raw, n, v);
          else if constexpr (std::is_same_v<T, double>)
            result = sqlite3_bind_double(raw, n, v);
          else if constexpr (std::is_same_v<T, std::string>)
            result = sqlite3_bind_text64(raw, n, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
          else if (v.empty())
            result = sqlite3_bind_zeroblob(raw, n, 0);
          else
            result = sqlite3_bind_blob64(raw, n, v.data(), v.size(), SQLITE_TRANSIENT);
        },
        AParams[i]);
    if (result != SQLITE_OK)
      Fail(ADatabase, "Parameter refused");
  }
  return statement;
}

TDatabaseValue ColumnValue(sqlite3_stmt* AStatement, int AColumn) {
  switch (sqlite3_column_type(AStatement, AColumn)) {
  case SQLITE_INTEGER:
    return std::int64_t{sqlite3_column_int64(AStatement, AColumn)};
  case SQLITE_FLOAT:
    return sqlite3_column_double(AStatement, AColumn);
  case SQLITE_TEXT: {
    // The text is fetched before its length, so that sqlite3_column_bytes counts the UTF-8 form;
    // using that length keeps embedded NUL characters.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(AStatement, AColumn));
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(AStatement, AColumn)));
  }
  case SQLITE_BLOB: {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(AStatement, AColumn));
    return TDatabaseBlob(data, data + sqlite3_column_bytes(AStatement, AColumn));
  }
  default:
    return std::monostate{};
  }
}

} // namespace

TSqliteConnection::TSqliteConnection(const std::string& AFileName) {
  if (sqlite3_open_v2(AFileName.c_str(), &FDatabase, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // A failed open can still leave a handle, which holds the message. It is copied before the
    // close, and closed here because the destructor does not run when a constructor throws.
    const std::string message = FDatabase ? sqlite3_errmsg(FDatabase) : "out of memory";
    sqlite3_close(FDatabase);
    FDatabase = nullptr;
    throw EDatabaseError::CreateFmt("Cannot open database [{}]: {}", AFileName, message);
  }
  sqlite3_extended_result_codes(FDatabase, 1);
}

TSqliteConnection::~TSqliteConnection() {
  sqlite3_close_v2(FDatabase);
}

std::int64_t TSqliteConnection::Execute(std::string_view ASql, std::span<const TDatabaseValue> AParams) {
  auto statement = Prepare(FDatabase, ASql, AParams);
  int result;
  while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
  }
  if (result != SQLITE_DONE)
    Fail(FDatabase, "Statement failed");
  // SQLite counts the latest INSERT, UPDATE or DELETE, so the number has no meaning after other
  // statements such as SAVEPOINT.
  return sqlite3_changes64(FDatabase);
}

std::optional<TDatabaseRow> TSqliteConnection::QueryFirstRow(std::string_view ASql,
                                                             std::span<const TDatabaseValue> AParams) {
  auto statement = Prepare(FDatabase, ASql, AParams);
  const int result = sqlite3_step(statement.get());
  if (result == SQLITE_DONE)
    return std::nullopt;
  if (result != SQLITE_ROW)
    Fail(FDatabase, "Query failed");
  // Values are copied out before the statement is finalized. Of two columns whose names differ
  // only in case, the first is kept.
  TDatabaseRow row;
  for (int i = 0, n = sqlite3_column_count(statement.get()); i < n; ++i)
    row.try_emplace(sqlite3_column_name(statement.get(), i), ColumnValue(statement.get(), i));
  return row;
}

void TSqliteConnection::InTransaction(const std::function<void()>& AWork) {
  // savepoints nest, so a unit may run inside another one
  const std::string name = "quil_unit_" + std::to_string(FSavepointDepth);
  Execute("SAVEPOINT " + name);
  // Raised only once the savepoint exists, so a refused SAVEPOINT leaves the depth unchanged.
  // Nested units are named quil_unit_0, quil_unit_1 and so on.
  ++FSavepointDepth;
  try {
    AWork();
  } catch (...) {
    --FSavepointDepth;
    try {
      // ROLLBACK TO undoes the work but leaves the savepoint open, hence the RELEASE. A failure of
      // either is swallowed so that the caller sees the exception of AWork.
      Execute("ROLLBACK TO " + name);
      Execute("RELEASE " + name);
    } catch (...) {
    }
    throw;
  }
  --FSavepointDepth;
  Execute("RELEASE " + name);
}

} // namespace quil
