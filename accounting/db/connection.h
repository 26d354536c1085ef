// Connection: the thin interface between the accounting module and a database
// server. One implementation talks to the servers through SOCI; decorators
// (the statement trace) wrap another connection. Statements arrive as text
// with named ":NAME" placeholders and a list of named values.
#ifndef KVC_DB_CONNECTION_H_
#define KVC_DB_CONNECTION_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounting/db/api.h"
#include "accounting/db/result_set.h"
#include "accounting/db/value.h"

namespace kvc::db {

class Dialect;

// A named value bound to a ":NAME" placeholder. Names match without regard to
// case.
struct KVC_API BoundParam {
  std::string name;
  Value value;
};
using BoundParams = std::vector<BoundParam>;

// Transaction isolation codes of the connection layer; 0 is read committed,
// the only one the module uses.
enum class Isolation { kReadCommitted = 0 };

class KVC_API Connection {
 public:
  virtual ~Connection() = default;

  // The server's dialect: date literals, server time, table-less selects.
  virtual const Dialect& dialect() const = 0;

  // Runs a statement that returns no rows; returns the rows affected (or -1
  // where the server does not say). Outside a transaction each statement is
  // committed on its own. Throws DatabaseError.
  virtual long long Execute(const std::string& sql, const BoundParams& params) = 0;

  // Runs a query and reads all its rows. Throws DatabaseError.
  virtual ResultSet Query(const std::string& sql, const BoundParams& params) = 0;

  // Transactions are not nested: Begin while one is active throws. Commit and
  // Rollback without one throw DatabaseError, as the servers do.
  virtual void Begin(Isolation isolation) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() const = 0;
};

// Opens a connection from a URL:
//   sqlite:PATH                      (":memory:" for a private database)
//   firebird://USER[:PASSWORD]@HOST[:PORT]/PATH
//   postgresql://USER[:PASSWORD]@HOST[:PORT]/DBNAME
//   odbc:CONNECTION-STRING
// or a SOCI connection string ("sqlite3://db=...", "firebird://service=...").
// A password missing from the URL is taken from `password` when not empty.
// Throws DatabaseError naming the URL without its password.
KVC_API std::unique_ptr<Connection> Connect(std::string_view url, std::string_view password = {});

}  // namespace kvc::db

#endif  // KVC_DB_CONNECTION_H_
