// Log-in, opening faults, schema versions, site facts, administration and
// stored procedures of the database session.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

#include "database/Database.h"
#include "host/db/DbEngine.h"
#include "host/db/DbDabs.h"
#include "host/sys/Bucket.h"
#include "TempDb.h"
#include "support/Processes.h"

using testdb::Session;
using testdb::TempDb;

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int32_t QueryInt(HDb db, const std::string& sql) {
  int32_t value = -1;
  DbMsg msg;
  EXPECT_EQ(_DbExecSP(db, sql, "", &value, sizeof value, msg), kDbOk) << msg.text;
  return value;
}

}  // namespace

TEST(DbLogin, RefusesWrongPasswordAndUnknownUserWithTheSameText) {
  TempDb tmp;
  struct Case { const char* user; const char* password; DbCode code; const char* text; };
  const Case cases[] = {
      {"admin", "wrong", kDbLoginFailed, "Login failed for user 'admin'."},
      {"nobody", "admin", kDbLoginFailed, "Login failed for user 'nobody'."},
      {"Admin", "admin", kDbLoginFailed, "Login failed for user 'Admin'."},  // names are exact
      {"admin", "", kDbLoginFailed, "Login failed for user 'admin'."},
      {"clerk", "clerk", kDbOk, ""},
  };
  for (const Case& c : cases) {
    Session s(c.user, c.password);
    EXPECT_EQ(s.code, c.code) << c.user << "/" << c.password;
    EXPECT_EQ(s.msg.text, c.text) << c.user;
    EXPECT_EQ(s.db != nullptr, c.code == kDbOk) << c.user;
  }
  EXPECT_EQ(DbUser_GetUser(), "clerk");

  tmp.Exec("UPDATE pw_user SET active=0 WHERE user_name='viewer'");
  Session inactive("viewer", "viewer");
  EXPECT_EQ(inactive.code, kDbLoginFailed);
}

TEST(DbLogin, OpeningFaultsGiveClearCodesAndCreateNoFile) {
  ACQ_SQLITE_ONLY("about files that are missing, not databases, or of another program");
  TempDb tmp(false);
  const std::string missing = tmp.dir() + "/missing.db";
  const std::string garbage = tmp.dir() + "/garbage.db";
  const std::string foreign = tmp.dir() + "/foreign.db";
  std::ofstream(garbage) << std::string(8192, 'x');
  {
    sqlite3* conn = nullptr;
    sqlite3_open(foreign.c_str(), &conn);
    sqlite3_exec(conn, "CREATE TABLE t(a)", nullptr, nullptr, nullptr);
    sqlite3_close(conn);
  }
  tmp.WriteIni("[Servers]\nmissing=sqlite:" + missing + "\ngarbage=" + garbage +
               "\nforeign=sqlite:" + foreign + "\n");
  const std::string garbageBefore = FileText(garbage);
  const std::string foreignBefore = FileText(foreign);

  struct Case { const char* server; DbCode code; std::string text; };
  const Case cases[] = {
      {"missing", kDbCannotOpen, "Cannot open database '" + missing + "': no such file."},
      {"garbage", kDbCannotOpen, "Cannot open database '" + garbage + "': file is not a database"},
      {"foreign", kDbBadSchema, "'" + foreign + "' is not a library database."},
      // A bare path ending in .db is its own server name.
      {missing.c_str(), kDbCannotOpen, "Cannot open database '" + missing + "': no such file."},
  };
  for (const Case& c : cases) {
    Session s("admin", "admin", c.server);
    EXPECT_EQ(s.code, c.code) << c.server;
    EXPECT_EQ(s.msg.text, c.text) << c.server;
  }
  EXPECT_FALSE(testdb::fs::exists(missing));
  EXPECT_EQ(FileText(garbage), garbageBefore);
  EXPECT_EQ(FileText(foreign), foreignBefore);
}

// What a server name (a log-in's, or the frame's --db) resolves to, and how
// the target is shown in messages.
TEST(DbConfig, ServerNamesResolveToFilesAndServerUris) {
  TempDb tmp(false);
  tmp.WriteIni(
      "[Servers]\n"
      "file = sqlite:lib/acq.db\n"
      "bare = data/acq.db\n"
      "absolute = sqlite:/srv/library/acq.db\n"
      "shared = postgresql://acq@db.example.org:5433/library\n"
      "short = postgres://db.example.org/library?sslmode=require\n"
      "service = postgresql:///library?service=branch\n"
      "secret = postgresql://acq:s3cret@db.example.org/library\n"
      "other = mysql://db.example.org/library\n");
  const std::string cwd = testdb::fs::current_path().string();
  struct Case {
    std::string server;
    std::string target;   // "" when it does not resolve
    std::string shown;    // the target as messages show it, or the refusal
  };
  const Case cases[] = {
      // [Servers] entries: a relative file from the configuration's folder.
      {"file", "sqlite:" + tmp.dir() + "/lib/acq.db", "sqlite:" + tmp.dir() + "/lib/acq.db"},
      {"bare", "sqlite:" + tmp.dir() + "/data/acq.db", "sqlite:" + tmp.dir() + "/data/acq.db"},
      {"absolute", "sqlite:/srv/library/acq.db", "sqlite:/srv/library/acq.db"},
      {"shared", "postgresql://acq@db.example.org:5433/library",
       "postgresql://acq@db.example.org:5433/library"},
      {"short", "postgres://db.example.org/library?sslmode=require",
       "postgres://db.example.org/library?sslmode=require"},
      {"service", "postgresql:///library?service=branch", "postgresql:///library?service=branch"},
      {"secret", "postgresql://acq:s3cret@db.example.org/library",
       "postgresql://acq:***@db.example.org/library"},
      {"other", "", "Server 'other' uses an unsupported backend: mysql://db.example.org/library"},
      // Named directly (the frame's --db): a relative file from the working
      // folder, a URI as it is.
      {"sqlite:rel/x.db", "sqlite:" + cwd + "/rel/x.db", "sqlite:" + cwd + "/rel/x.db"},
      {"sqlite:/a/../b/x.db", "sqlite:/b/x.db", "sqlite:/b/x.db"},
      {"sub/acq.db", "sqlite:" + cwd + "/sub/acq.db", "sqlite:" + cwd + "/sub/acq.db"},
      {"postgresql://acq@db.example.org/library", "postgresql://acq@db.example.org/library",
       "postgresql://acq@db.example.org/library"},
      {"postgresql://acq:pw@db.example.org/library?sslmode=require",
       "postgresql://acq:pw@db.example.org/library?sslmode=require",
       "postgresql://acq:***@db.example.org/library?sslmode=require"},
      {"postgresql://db.example.org/library?password=pw&sslmode=require",
       "postgresql://db.example.org/library?password=pw&sslmode=require",
       "postgresql://db.example.org/library?password=***&sslmode=require"},
      {"nowhere", "", "Unknown server name 'nowhere'."},
      {"", "", "Unknown server name ''."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    std::string target;
    DbMsg msg;
    const DbCode code = DbConfig_ResolveServer(c.server, target, msg);
    if (c.target.empty()) {
      EXPECT_EQ(code, kDbCannotOpen);
      EXPECT_EQ(msg.text, c.shown);
      continue;
    }
    ASSERT_EQ(code, kDbOk) << msg.text;
    EXPECT_EQ(target, c.target);
    EXPECT_EQ(DbConfig_ShownTarget(target), c.shown);
    EXPECT_EQ(DbConfig_IsServerTarget(target), c.target.rfind("postgres", 0) == 0);
  }
}

// A server that cannot be reached is told with libpq's text on one line,
// and a password written into the URI is never shown. Needs no server: the
// port is closed.
TEST(DbLogin, UnreachableServerIsToldOnOneLineWithoutThePassword) {
  TempDb tmp(false);
  for (const char* uri : {"postgresql://acq@127.0.0.1:1/library",
                          "postgresql://acq:s3cret@127.0.0.1:1/library"}) {
    SCOPED_TRACE(uri);
    Session s("admin", "admin", uri);
    EXPECT_EQ(s.code, kDbCannotOpen);
    EXPECT_EQ(s.msg.text.rfind("Cannot open database '" + DbConfig_ShownTarget(uri) + "': ", 0),
              0u) << s.msg.text;
    EXPECT_EQ(s.msg.text.find('\n'), std::string::npos) << s.msg.text;
    EXPECT_EQ(s.msg.text.find("s3cret"), std::string::npos) << s.msg.text;
    std::vector<DbUserInfo> users;
    DbMsg msg;
    EXPECT_EQ(DbAdmin_ListUsers(uri, users, msg), kDbCannotOpen);
    EXPECT_EQ(msg.text, s.msg.text);
  }
}

TEST(DbSchema, OlderVersionIsMigratedAtLoginAndKeepsItsRows) {
  TempDb tmp;   // made at the built-in version
  const int built = DbAdmin_SchemaVersion();
  struct ExtraMigration {   // taken away again however the test ends
    ExtraMigration() {
      Database_PushMigrationForTest(
          {"ALTER TABLE location ADD COLUMN fax VARCHAR(24)",
           "UPDATE location SET fax='217-555-0199' WHERE location='MAIN'"});
    }
    ~ExtraMigration() { Database_PopMigrationForTest(); }
  };
  auto extra = std::make_unique<ExtraMigration>();
  {
    Session s;
    ASSERT_EQ(s.code, kDbOk) << s.msg.text;
    EXPECT_EQ(QueryInt(s, "select max(version) from pw_schema_version"), built + 1);
    EXPECT_EQ(QueryInt(s, "select count(*) from location"), 2);
    EXPECT_EQ(QueryInt(s, "select count(*) from location where fax is not null"), 1);
    EXPECT_EQ(QueryInt(s, "select count(*) from pw_user"), 3);
  }
  int from = 0;
  DbMsg msg;
  EXPECT_EQ(DbAdmin_UpgradeDatabase(tmp.path(), from, msg), kDbOk) << msg.text;
  EXPECT_EQ(from, built + 1);   // already current: nothing applied again
  extra.reset();

  // Now the file is newer than this program.
  Session newer;
  EXPECT_EQ(newer.code, kDbBadSchema);
  EXPECT_EQ(newer.msg.text, "'" + tmp.path() + "' schema version " + std::to_string(built + 1) +
                                " is newer than this program (" + std::to_string(built) + ").");
  EXPECT_EQ(DbAdmin_UpgradeDatabase(tmp.path(), from, msg), kDbBadSchema);
}

// Two workstations upgrade one database at the same moment: the migration
// is applied once (applied twice, its ALTER would fail), and the second
// finds the database current.
TEST(DbSchema, TwoUpgradesAtOnceApplyEachMigrationOnce) {
  TempDb tmp;
  const int built = DbAdmin_SchemaVersion();
  struct ExtraMigration {
    ExtraMigration() {
      Database_PushMigrationForTest({"ALTER TABLE location ADD COLUMN fax VARCHAR(24)",
                                     "UPDATE location SET fax = '217-555-0199'"});
    }
    ~ExtraMigration() { Database_PopMigrationForTest(); }
  } extra;
  testproc::Gate gate;
  auto upgrade = [&] {
    gate.Wait();
    int from = 0;
    DbMsg msg;
    if (DbAdmin_UpgradeDatabase(tmp.path(), from, msg) != kDbOk) {
      std::fprintf(stderr, "upgrade: %s\n", msg.text.c_str());
      return 9;
    }
    return from == built ? 0 : from == built + 1 ? 1 : 8;   // applied, or found current
  };
  const pid_t a = testproc::Spawn(upgrade), b = testproc::Spawn(upgrade);
  gate.Open(2);
  const int first = testproc::WaitFor(a, 60), second = testproc::WaitFor(b, 60);
  EXPECT_EQ(first + second, 1) << first << " " << second;
  Session s;
  ASSERT_EQ(s.code, kDbOk) << s.msg.text;
  EXPECT_EQ(QueryInt(s, "select max(version) from pw_schema_version"), built + 1);
  EXPECT_EQ(QueryInt(s, "select count(*) from location where fax is not null"), 2);
}

TEST(DbLogin, ReadsSiteFeaturesAndMoneyFormat) {
  TempDb tmp;
  tmp.Exec("INSERT INTO pw_site_feature(feature) VALUES('IncInvA')");
  {
    Session s;
    ASSERT_EQ(s.code, kDbOk) << s.msg.text;
    EXPECT_TRUE(_GetActiveFeature("IncInvA"));
    EXPECT_FALSE(_GetActiveFeature("NoSuch"));
    EXPECT_EQ(DbDabs_QueryMoneyFmt(0).symbol, "$");
    EXPECT_EQ(DbDabs_QueryMoneyFmt(0).decimals, 2);
  }
  // Two rows in matham: the defaults hold.
  tmp.Exec("UPDATE matham SET decimal_digits=3; INSERT INTO matham VALUES(0, 'EUR')");
  Session s;
  ASSERT_EQ(s.code, kDbOk);
  EXPECT_EQ(DbDabs_QueryMoneyFmt(0).symbol, "");
  EXPECT_EQ(DbDabs_QueryMoneyFmt(0).decimals, 2);
}

TEST(DbLogin, SearchHandleAndCloneFollowTheLogin) {
  TempDb tmp;
  Session s("clerk", "clerk");
  ASSERT_EQ(s.code, kDbOk);
  HSrch srch = nullptr;
  DbMsg msg;
  EXPECT_EQ(DbSe_SeCreateHSrch("test", "clerk", "clerk", "", srch, msg), kDbOk) << msg.text;
  EXPECT_NE(srch, nullptr);
  DbSe_SeDestroyHSrch(&srch);
  EXPECT_EQ(srch, nullptr);
  EXPECT_EQ(DbSe_SeCreateHSrch("test", "clerk", "nope", "", srch, msg), kDbLoginFailed);

  HDb clone = nullptr;
  ASSERT_EQ(_DbCloneHDb(s, clone, msg), kDbOk) << msg.text;
  EXPECT_EQ(QueryInt(clone, "select count(*) from location"), 2);
  bool has = false;
  EXPECT_EQ(DbUser_HasPrivilege(clone, "clerk", 1014, has, msg), kDbOk);   // poRec
  EXPECT_TRUE(has);
  EXPECT_EQ(DbUser_HasPrivilege(clone, "viewer", 1014, has, msg), kDbOk);
  EXPECT_FALSE(has);
  EXPECT_EQ(DbUser_CheckPassword(clone, "viewer", "viewer", msg), kDbOk);
  EXPECT_EQ(DbUser_CheckPassword(clone, "viewer", "clerk", msg), kDbLoginFailed);
  _DbLogout(&clone);
  EXPECT_EQ(clone, nullptr);
}

TEST(DbAdmin, CreateRefusesAnExistingFileAndGrantIsAllOrNothing) {
  TempDb tmp;
  DbMsg msg;
  const std::string digest = "SELECT max(version), (SELECT count(*) FROM pw_user) FROM "
                             "pw_schema_version";
  const std::vector<std::string> before = tmp.lib().Rows(digest);
  EXPECT_EQ(DbAdmin_CreateDatabase(tmp.path(), false, msg), kDbCannotOpen);
  const std::string refused =
      testlib::OnServer()
          ? "Cannot create the library in '" + tmp.path() + "': it already holds tables ("
          : "Cannot create database '" + tmp.path() + "': the file already exists.";
  EXPECT_EQ(msg.text.rfind(refused, 0), 0u) << msg.text;
  EXPECT_EQ(tmp.lib().Rows(digest), before);

  EXPECT_EQ(DbAdmin_CreateUser(tmp.path(), "buyer", "secret", "A Buyer", msg), kDbOk) << msg.text;
  EXPECT_EQ(DbAdmin_CreateUser(tmp.path(), "buyer", "x", "", msg), kDbConstraint);
  EXPECT_EQ(DbAdmin_Grant(tmp.path(), "buyer", {"poFind", "poBogus", "acEdit"}, true, msg),
            kDbError);
  EXPECT_EQ(msg.text, "Unknown program feature 'poBogus'.");
  EXPECT_EQ(DbAdmin_Grant(tmp.path(), "ghost", {"poFind"}, true, msg), kDbNotFound);
  EXPECT_EQ(DbAdmin_Grant(tmp.path(), "buyer", {"poFind", "acEdit"}, true, msg), kDbOk);

  std::vector<DbUserInfo> users;
  ASSERT_EQ(DbAdmin_ListUsers(tmp.path(), users, msg), kDbOk);
  ASSERT_EQ(users.size(), 4u);
  EXPECT_EQ(users[0].user, "admin");
  EXPECT_EQ(users[0].features.size(), 62u);
  EXPECT_EQ(users[1].user, "buyer");
  EXPECT_EQ(users[1].features, (std::vector<std::string>{"poFind", "acEdit"}));

  EXPECT_EQ(DbAdmin_SetPassword(tmp.path(), "buyer", "changed", msg), kDbOk);
  EXPECT_EQ(Session("buyer", "secret").code, kDbLoginFailed);
  EXPECT_EQ(Session("buyer", "changed").code, kDbOk);
}

TEST(DbProcedures, RegisteredProcedureRunsAsCallAndFeedsBuckets) {
  TempDb tmp;
  // users_like: the count of users whose name starts with the argument, then
  // their names.
  Database_RegisterProcedure(
      "users_like", [](pwdb::DbConnection& db, const std::vector<DbsValue>& args,
                       std::vector<DbsResultSet>& out, std::string& error) -> DbCode {
        if (args.size() != 1 || args[0].kind != DbsValue::Kind::Text) {
          error = "one text argument expected";
          return kDbError;
        }
        DbsResultSet count, names;
        DbCode rc = Database_Query(
            db, "SELECT count(*) AS n FROM pw_user WHERE user_name LIKE ?||'%'", args, count,
            error);
        if (rc == kDbOk)
          rc = Database_Query(db, "SELECT user_name FROM pw_user WHERE user_name LIKE ?||'%' "
                                  "ORDER BY user_name", args, names, error);
        out = {count, names};
        return rc;
      });
  Session s;
  ASSERT_EQ(s.code, kDbOk);
  DbMsg msg;
  int32_t n = 0;
  EXPECT_EQ(_DbExecSP(s, "users_like", "'c'", &n, sizeof n, msg), kDbOk) << msg.text;
  EXPECT_EQ(n, 1);
  EXPECT_EQ(_DbExecSP(s, "exec users_like 'ad'", "", &n, sizeof n, msg), kDbOk) << msg.text;
  EXPECT_EQ(n, 1);
  EXPECT_EQ(_DbExecSP(s, "users_like 42, 3", "", &n, sizeof n, msg), kDbError);
  EXPECT_EQ(msg.text, "users_like: one text argument expected");
  EXPECT_EQ(_DbExecSP(s, "no_such_proc 1", "", &n, sizeof n, msg), kDbNoProcedure);
  EXPECT_EQ(msg.text, "Could not find stored procedure 'no_such_proc'.");

  std::vector<BktHandle> sets;
  ASSERT_EQ(_DbMultLoad(s, sets, "users_like", "''", msg), kDbOk) << msg.text;
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(_ColGetInt(sets[0], 1, 1), 3);
  EXPECT_EQ(_BktCountAll(sets[1]), 3);
  EXPECT_EQ(_ColGetStringW(sets[1], 3, 1), "viewer");
  EXPECT_EQ(_BktGetColLength(sets[1], 1), 31);   // typed from pw_user.user_name
  for (BktHandle& b : sets) _BktDestroy(&b);
  Database_UnregisterProcedure("users_like");
}

// The statements the module runs at start-up, as it writes them.
TEST(DbSchema, ServesTheModuleStartUpReads) {
  TempDb tmp;
  Session s("viewer", "viewer");
  ASSERT_EQ(s.code, kDbOk);
  DbMsg msg;
  for (const char* program : {"acq", "acqman"}) {
    BucketHold features;
    ASSERT_EQ(_DbLoadQuery(s, features.get(), kLoadCreate, 8, 32, 0, "program_feature",
                           "program_feature, privilege_number",
                           std::string("program_name='") + program + "'", "program_feature", msg),
              kDbOk) << msg.text;
    EXPECT_EQ(_BktCountAll(*features), std::string(program) == "acq" ? 50 : 12);
  }
  char keyType[32];
  ASSERT_EQ(_DbExecSP(s, "select key_string_type from pw_column where table_name='item' and "
                         "column_name='ibarcode'", "", keyType, sizeof keyType, msg), kDbOk)
      << msg.text;
  EXPECT_STREQ(keyType, "BARCODE");
  int32_t length = 0;
  ASSERT_EQ(_DbExecSP(s, "select length from syscolumns where id=object_id('item') and "
                         "name='ibarcode'", "", &length, sizeof length, msg), kDbOk) << msg.text;
  EXPECT_EQ(length, 14);
  BucketHold params, usage, restricted;
  ASSERT_EQ(_DbLoadQuery(s, params.get(), kLoadCreate, 1, 1, 0, "acq_parameter", "*", "", "", msg),
            kDbOk);
  ASSERT_EQ(_BktCountAll(*params), 1);
  EXPECT_EQ(_ColGetInt(*params, 1, _BktGetColNum(*params, "fiscal_year")), 2026);
  ASSERT_EQ(_DbLoadQuery(s, usage.get(), kLoadCreate, 8, 8, 0, "marc_usage", "*", "module=2",
                         "marc_ord", msg), kDbOk);
  EXPECT_EQ(_BktCountAll(*usage), 5);
  ASSERT_EQ(_DbLoadQuery(s, restricted.get(), kLoadCreate, 8, 8, 0, "account_user_restricted",
                         "*", "", "", msg), kDbOk);
  EXPECT_GT(_BktGetColNum(*restricted, "user_id"), 0);

  MarcMap map;
  ASSERT_EQ(_DbLoadMarcMap(s, map, msg), kDbOk);
  ASSERT_FALSE(map.empty());
  EXPECT_EQ(map.front().field, "author");
  EXPECT_EQ(map.front().tag, "100");

  DbGlobal_globRec.location = "MAIN";
  ASSERT_EQ(DbStat_LogStat(s, "acqaft"), kDbOk);
  char who[64];
  ASSERT_EQ(_DbExecSP(s, "select user_name||'@'||location from statistics_event", "", who,
                      sizeof who, msg), kDbOk);
  EXPECT_STREQ(who, "viewer@MAIN");
}

TEST(DbMsg, CutsToThreeHundredCharactersNotBytes) {
  DbMsg msg;
  std::string text;
  for (int i = 0; i < 310; ++i) text += "\xC3\xA9";   // é, two bytes each
  msg.Set(text);
  EXPECT_EQ(msg.text.size(), 600u);
  msg.Set("constraint failed");
  EXPECT_EQ(_DbErrStr(kDbConstraint, msg), "Database Error|constraint failed (4)");
}

// The version of the file, read outside any session.
int FileVersion(const std::string& path) {
  std::unique_ptr<pwdb::DbConnection> conn;
  int version = -1;
  std::string error;
  DbsResultSet rs;
  if (pwdb::DbEngine_Open(path, false, conn, error) == kDbOk &&
      Database_Query(*conn, "SELECT max(version) FROM pw_schema_version", {}, rs, error) == kDbOk)
    version = static_cast<int>(rs.rows[0][0].i);
  return version;
}

// A file one version behind this program: an extra migration for the
// scope, taken away again however the test ends.
struct OneVersionAhead {
  OneVersionAhead() {
    Database_PushMigrationForTest({"ALTER TABLE location ADD COLUMN fax VARCHAR(24)"});
  }
  ~OneVersionAhead() { Database_PopMigrationForTest(); }
};

TEST(DbLogin, OnlyASuccessfulLogInUpgradesAnOlderFile) {
  TempDb tmp;
  const int built = DbAdmin_SchemaVersion();
  OneVersionAhead ahead;
  struct Case { const char* user; const char* password; };
  for (const Case& c : {Case{"admin", "wrong"}, Case{"nobody", "admin"}, Case{"admin", ""}}) {
    Session s(c.user, c.password);
    EXPECT_EQ(s.code, kDbLoginFailed) << c.user << "/" << c.password;
    EXPECT_EQ(FileVersion(tmp.path()), built) << c.user << "/" << c.password;
  }
  // The admin tools work on the file as it is and never upgrade it.
  std::vector<DbUserInfo> users;
  DbMsg msg;
  EXPECT_EQ(DbAdmin_ListUsers(tmp.path(), users, msg), kDbOk) << msg.text;
  EXPECT_EQ(users.size(), 3u);
  EXPECT_EQ(DbAdmin_Grant(tmp.path(), "viewer", {"stFind"}, true, msg), kDbOk) << msg.text;
  EXPECT_EQ(FileVersion(tmp.path()), built);

  Session viewer("viewer", "viewer");
  ASSERT_EQ(viewer.code, kDbOk) << viewer.msg.text;
  EXPECT_EQ(FileVersion(tmp.path()), built + 1);
}

TEST(DbAdmin, ListOfAnOlderFileItCannotReadAsksForAnUpgrade) {
  TempDb tmp;
  OneVersionAhead ahead;
  ASSERT_TRUE(tmp.Exec("ALTER TABLE pw_user DROP COLUMN full_name"));
  std::vector<DbUserInfo> users;
  DbMsg msg;
  EXPECT_EQ(DbAdmin_ListUsers(tmp.path(), users, msg), kDbError);
  EXPECT_NE(msg.text.find("run 'acq upgrade --db " + tmp.path() + "' first"), std::string::npos)
      << msg.text;
  EXPECT_EQ(FileVersion(tmp.path()), DbAdmin_SchemaVersion() - 1);
}

// Refusals must not tell which user names exist: an unknown or inactive
// name costs the same one password derivation as a known name with a
// wrong password. Counted, not timed (a loaded machine times nothing
// reliably); the times are printed for a person to look at.
TEST(DbLogin, UnknownNamesCostAsMuchAsWrongPasswords) {
  TempDb tmp;
  tmp.Exec("UPDATE pw_user SET active=0 WHERE user_name='viewer'");
  for (const char* user : {"admin", "nobody", "viewer"}) {
    const uint64_t before = Database_PasswordDerivations();
    const auto start = std::chrono::steady_clock::now();
    Session s(user, "not-the-password");
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(s.code, kDbLoginFailed) << user;
    EXPECT_EQ(Database_PasswordDerivations() - before, 1u) << user;
    std::printf("refusal of %s: %.1f ms\n", user, took.count());
  }
}
