// Test databases on SQLite and on a Firebird server.
#include "support/test_db.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "accounting/db/backends/backend_hooks.h"
#include "accounting/db/dialect.h"
#include "accounting/db/schema.h"
#include "accounting/db/sql_format.h"
#include "support/firebird_target.h"

namespace kvc::testing {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The per-process Firebird database, created with its schema on first use
// and dropped at exit.
class FirebirdDatabase {
 public:
  static FirebirdDatabase* Get() {
    static FirebirdDatabase* instance = []() -> FirebirdDatabase* {
      FirebirdTarget t;
      if (!ParseFirebirdTarget(t)) return nullptr;
      return new FirebirdDatabase(t);
    }();
    return instance;
  }

  std::unique_ptr<db::Connection> Open() {
    return db::Connect("firebird://" + target_.user + ":" + target_.password + "@" + target_.host +
                       "/" + path_);
  }

 private:
  explicit FirebirdDatabase(const FirebirdTarget& t) : target_(t) {
    path_ = t.directory + "/kvc_test_" + std::to_string(getpid()) + ".fdb";
    location_ = t.host + ":" + path_;
    DropFirebirdDatabaseIfThere(location_, t);
    db::CreateFirebirdDatabase(location_, t.user, t.password);
    auto c = Open();
    db::CreateSchema(*c);
    std::atexit([] { Get()->Drop(); });
  }

  // Drops the database and stops the client's threads before the process
  // (and the leak checker, in sanitizer builds) winds down.
  void Drop() {
    DropFirebirdDatabaseIfThere(location_, target_);
    db::ShutdownFirebirdClient();
  }

  FirebirdTarget target_;
  std::string path_;
  std::string location_;
};

// A PostgreSQL server reached directly (KVC_TEST_POSTGRESQL, a URL such as
// postgresql://USER:PASSWORD@HOST:PORT/DBNAME) or through ODBC
// (KVC_TEST_ODBC, odbc:CONNECTION-STRING): each test process works in a
// schema of its own, created with the tables on first use and dropped at
// exit.
class SchemaDatabase {
 public:
  // The instance for `backend` ("postgresql" or "odbc"), or null when its
  // variable is unset.
  static SchemaDatabase* Get(const BackendName& backend) {
    static SchemaDatabase* postgresql = Make("KVC_TEST_POSTGRESQL", "kvc_pg_");
    static SchemaDatabase* odbc = Make("KVC_TEST_ODBC", "kvc_odbc_");
    return backend == "postgresql" ? postgresql : backend == "odbc" ? odbc : nullptr;
  }

  std::unique_ptr<db::Connection> Open() {
    auto c = db::Connect(url_);
    c->Execute("set search_path to " + schema_, {});
    return c;
  }

 private:
  static SchemaDatabase* Make(const char* variable, const std::string& prefixo) {
    const std::string url = Env(variable);
    if (url.empty()) return nullptr;
    auto* instance = new SchemaDatabase(url, prefixo + std::to_string(getpid()));
    return instance;
  }

  SchemaDatabase(std::string url, std::string schema)
      : url_(std::move(url)), schema_(std::move(schema)) {
    auto c = db::Connect(url_);
    c->Execute("drop schema if exists " + schema_ + " cascade", {});
    c->Execute("create schema " + schema_, {});
    c->Execute("set search_path to " + schema_, {});
    db::CreateSchema(*c);
    Registry().push_back(this);
    if (Registry().size() == 1)
      std::atexit([] {
        for (SchemaDatabase* d : Registry()) d->Drop();
      });
  }

  static std::vector<SchemaDatabase*>& Registry() {
    static std::vector<SchemaDatabase*> registry;
    return registry;
  }

  void Drop() {
    try {
      db::Connect(url_)->Execute("drop schema if exists " + schema_ + " cascade", {});
    } catch (...) {
    }
  }

  std::string url_;
  std::string schema_;
};

std::vector<std::string>& SqliteFiles() {
  static std::vector<std::string> files;
  return files;
}

// The environment variable that configures a server backend.
std::string VariableOf(const BackendName& backend) {
  if (backend == "firebird") return "KVC_TEST_FIREBIRD";
  if (backend == "postgresql") return "KVC_TEST_POSTGRESQL";
  return "KVC_TEST_ODBC";
}

}  // namespace

namespace {
bool sql_server_run = false;

// The text as the SQL Server branch of the rewriting step leaves it.
std::string FormaSqlServer(std::string_view texto) {
  std::string s(texto);
  std::replace(s.begin(), s.end(), '\n', ' ');
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

bool Iguais(std::string_view a, std::string_view b) {
  return sql_server_run ? FormaSqlServer(a) == FormaSqlServer(b) : a == b;
}
}  // namespace

bool SqlServerRun() { return sql_server_run; }

bool ComecaCom(const std::string& texto, const std::string& inicio) {
  if (!sql_server_run) return texto.rfind(inicio, 0) == 0;
  return FormaSqlServer(texto).rfind(FormaSqlServer(inicio), 0) == 0;
}

std::string ComParametros(std::string texto,
                          const std::vector<std::pair<std::string, std::string>>& valores) {
  if (!sql_server_run) return texto;
  for (const auto& [nome, valor] : valores) {
    const std::string marca = ":" + nome;
    for (size_t p = texto.find(marca); p != std::string::npos; p = texto.find(marca, p))
      texto.replace(p, marca.size(), "/*" + nome + "*/'" + valor + "'");
  }
  return texto;
}

std::string Fragmento(std::string fragmento) {
  if (sql_server_run) std::replace(fragmento.begin(), fragmento.end(), '\n', ' ');
  return fragmento;
}

bool operator==(const SqlEnviado& a, const SqlEnviado& b) { return Iguais(a, b); }
bool operator==(const SqlEnviado& a, const std::string& b) { return Iguais(a, b); }
bool operator==(const SqlEnviado& a, const char* b) { return Iguais(a, b); }
bool operator==(const std::vector<SqlEnviado>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}
void PrintTo(const SqlEnviado& sql, std::ostream* os) {
  ::testing::internal::UniversalPrint(static_cast<const std::string&>(sql), os);
}

std::vector<SqlEnviado> TraceDeTeste::Statements() const {
  std::vector<SqlEnviado> out;
  for (auto& s : db::TracingConnection::Statements()) out.emplace_back(std::move(s));
  return out;
}

std::vector<BackendName> AllBackends() {
  return {"sqlite", "firebird", "postgresql", "odbc", "sqlserver"};
}

std::string BackendTestName(const ::testing::TestParamInfo<BackendName>& info) {
  if (info.param == "sqlite") return "Sqlite";
  if (info.param == "firebird") return "Firebird";
  if (info.param == "postgresql") return "Postgresql";
  if (info.param == "sqlserver") return "SqlServerRewriting";
  return "OdbcPostgresql";
}

std::unique_ptr<db::Connection> OpenTestDatabase(const BackendName& backend) {
  if (backend == "sqlite" || backend == "sqlserver") {
    static std::atomic<int> counter{0};
    std::string path =
        (std::filesystem::temp_directory_path() /
         ("kvc_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".db"))
            .string();
    std::filesystem::remove(path);
    auto c = db::Connect("sqlite:" + path);
    db::CreateSchema(*c);
    SqliteFiles().push_back(path);
    return c;
  }
  if (backend == "firebird") {
    FirebirdDatabase* fb = FirebirdDatabase::Get();
    if (!fb) return nullptr;
    auto c = fb->Open();
    EmptyAllTables(*c);
    return c;
  }
  if (SchemaDatabase* server = SchemaDatabase::Get(backend)) {
    auto c = server->Open();
    EmptyAllTables(*c);
    return c;
  }
  return nullptr;
}

std::vector<std::string> Column(db::Connection& c, const std::string& sql) {
  std::vector<std::string> out;
  for (auto& row : c.Query(sql, {}).rows) out.push_back(row.at(0).AsString());
  return out;
}

db::Value Scalar(db::Connection& c, const std::string& sql) {
  auto rs = c.Query(sql, {});
  if (rs.rows.empty()) return db::Value();
  return rs.rows[0].at(0);
}

long long CountRows(db::Connection& c, const std::string& table) {
  return Scalar(c, "select count(*) N from " + table).AsInteger();
}

void EmptyAllTables(db::Connection& c) {
  for (const std::string& table : db::SchemaTables()) c.Execute("delete from " + table, {});
  c.Execute("insert into GER_VERSAO_ESTRUTURA (VERSAO) values ('2.09')", {});
}

TabelasDoBanco TodasAsTabelas(db::Connection& c) {
  TabelasDoBanco banco;
  for (const std::string& tabela : db::SchemaTables()) {
    auto linhas = Linhas(c, "select * from " + tabela);
    std::sort(linhas.begin(), linhas.end());
    banco[tabela] = std::move(linhas);
  }
  return banco;
}

std::vector<Linha> Linhas(db::Connection& c, const std::string& sql) {
  std::vector<Linha> out;
  for (const auto& row : c.Query(sql, {}).rows) {
    Linha& linha = out.emplace_back();
    for (const db::Value& v : row)
      linha.push_back(v.IsNull() ? "NULL" : v.IsFloat() ? sql::Amount(v.AsFloat()) : v.AsString());
  }
  return out;
}

void ModuleTest::SetUp() {
  raw_ = OpenTestDatabase(GetParam());
  if (!raw_) {
    if (Env("KVC_REQUIRE_SERVERS") == "1")
      FAIL() << GetParam() << " is required (KVC_REQUIRE_SERVERS=1) but " << VariableOf(GetParam())
             << " is not set";
    GTEST_SKIP() << GetParam() << " not configured (set " << VariableOf(GetParam()) << ")";
  }
  trace_ = std::make_unique<TraceDeTeste>(*raw_);
  sql_server_run = GetParam() == "sqlserver";
  // The SQL Server run: an SQLite database under the server-type name
  // "SQLSERVER", so that every statement goes through the SQL Server branch
  // of the rewriting step (its inlined texts are plain SQL).
  host_.tipo_banco =
      GetParam() == "sqlserver" ? "SQLSERVER" : std::string(raw_->dialect().TipoBanco());
}

void ModuleTest::Bind() {
  dm_ = std::make_unique<TddmContabilidadeBD>();
  dm_->AtualizaTAplicacao(host_, trace_.get(), 1);
  dm_->SetaSQLConnection();
}

void ModuleTest::TearDown() {
  if (dm_) {
    dm_->LimpaSQLConnection();
    dm_.reset();
  }
  trace_.reset();
  raw_.reset();
  for (auto& f : SqliteFiles()) std::filesystem::remove(f);
  SqliteFiles().clear();
}

}  // namespace kvc::testing
