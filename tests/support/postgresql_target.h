// The PostgreSQL server the tests may use: KVC_TEST_POSTGRESQL =
// "postgresql://USER:PASSWORD@HOST[:PORT]/DBNAME".
#ifndef KVC_TESTS_SUPPORT_POSTGRESQL_TARGET_H_
#define KVC_TESTS_SUPPORT_POSTGRESQL_TARGET_H_

#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <string>

namespace kvc::testing {

struct PostgresqlTarget {
  std::string url;  // as given
  std::string user, password, host, port, dbname;

  // "HOST" or "HOST:PORT", as the URL gave it.
  std::string HostPort() const { return port.empty() ? host : host + ":" + port; }
};

// Reads KVC_TEST_POSTGRESQL into `t`; false when it is unset. Throws
// std::invalid_argument when it is not of the form above.
inline bool ParsePostgresqlTarget(PostgresqlTarget& t) {
  const char* env = std::getenv("KVC_TEST_POSTGRESQL");
  if (!env || !*env) return false;
  static const std::regex kUrl(R"(postgresql://([^:@/]+):([^@]*)@([^:/]+)(?::([0-9]+))?/(.+))");
  std::smatch m;
  t.url = env;
  if (!std::regex_match(t.url, m, kUrl))
    throw std::invalid_argument(
        "KVC_TEST_POSTGRESQL is not postgresql://USER:PASSWORD@HOST[:PORT]/DBNAME: " + t.url);
  t.user = m[1].str();
  t.password = m[2].str();
  t.host = m[3].str();
  t.port = m[4].str();
  t.dbname = m[5].str();
  return true;
}

// The server of `t` as a client-library connection string whose statements
// work in `schema` (a test process's own), for kvctb's --db.
inline std::string SchemaUrl(const PostgresqlTarget& t, const std::string& schema) {
  return "postgresql://host=" + t.host + (t.port.empty() ? "" : " port=" + t.port) +
         " dbname=" + t.dbname + " user=" + t.user + " password=" + t.password +
         " options='-csearch_path=" + schema + "'";
}

}  // namespace kvc::testing

#endif  // KVC_TESTS_SUPPORT_POSTGRESQL_TARGET_H_
