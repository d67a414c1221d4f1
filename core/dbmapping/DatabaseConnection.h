#pragma once
// A connection to a database that runs statements with bound parameters, and its SQLite form.
// Values always travel as parameters; the statement text is the caller's own.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

struct sqlite3;

namespace quil {

QUIL_DECLARE_EXCEPTION(EDatabaseError, Exception);

using TDatabaseBlob = std::vector<std::uint8_t>;
// NULL, an integer, a floating-point number, a text or a blob.
using TDatabaseValue = std::variant<std::monostate, std::int64_t, double, std::string, TDatabaseBlob>;
// The columns of one row by name, ignoring case.
using TDatabaseRow = std::unordered_map<std::string, TDatabaseValue, TextHasher, TextEqual>;

class IDatabaseConnection {
public:
  virtual ~IDatabaseConnection() = default;
  // One statement whose "?" placeholders take AParams in order; answers the rows changed.
  virtual std::int64_t Execute(std::string_view ASql, std::span<const TDatabaseValue> AParams = {}) = 0;
  // The first row of a query; none when it yields no row.
  virtual std::optional<TDatabaseRow> QueryFirstRow(std::string_view ASql,
                                                    std::span<const TDatabaseValue> AParams = {}) = 0;
  // Runs AWork as one unit: when it raises, nothing of it stays.
  virtual void InTransaction(const std::function<void()>& AWork) = 0;
};

class TSqliteConnection final : public IDatabaseConnection {
public:
  // Opens or creates the database file.
  explicit TSqliteConnection(const std::string& AFileName);
  ~TSqliteConnection() override;
  TSqliteConnection(const TSqliteConnection&) = delete;
  TSqliteConnection& operator=(const TSqliteConnection&) = delete;

  std::int64_t Execute(std::string_view ASql, std::span<const TDatabaseValue> AParams = {}) override;
  std::optional<TDatabaseRow> QueryFirstRow(std::string_view ASql,
                                            std::span<const TDatabaseValue> AParams = {}) override;
  void InTransaction(const std::function<void()>& AWork) override;

private:
  sqlite3* FDatabase = nullptr;
  int FSavepointDepth = 0;
};

// An identifier quoted for SQL: in double quotes, inner double quotes doubled.
std::string QuoteIdentifier(std::string_view AName);

} // namespace quil
