// The real client, driven by scripts: loading, unit order, log-in and the
// start-up load, and what a person is shown when something is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "FrameRun.h"
#include "QueryDb.h"
#include "host/db/DbAdmin.h"
#include "host/db/DbEngine.h"

namespace {

// Sets an environment variable for the scope (the clients a test runs
// inherit it) and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

using e2e::CountOf;
using e2e::LinesWithPrefix;
using e2e::Workspace;

const char* const kUnits[] = {
    "AcqBase",      "AcqDbExcept", "AcqDbGlobal",   "AcqDb",       "AcqDbBase",  "AcqFundCtrl",
    "AcqDbErrCom",  "AcqGlobal",   "AcqDbCom",      "AcqDbStat",   "AcqDbView",  "AcqDbGen",
    "AcqDbMr",      "AcqDbSearch", "AcqSecurity",   "AcqAccount",  "AcqManPrint", "AcqBHRpt",
    "AcqBHMan",     "AcqEdiPrn",   "AcqBudget",     "AcqDbBudget", "AcqDbStmnt", "AcqBibDelete",
    "AcqWrkOptions", "AcqWrkslip", "AcqWrkBatch",   "AcqDbAct",    "AcqPoAct",   "AcqDbProrate",
    "AcqProrate",   "AcqStatmnt",  "AcqFind",       "AcqPrint",    "AcqVoucher", "AcqPo",
    "AcqBisac",     "AcqNumWords", "AcqPayables",   "AcqClaim",    "AcqCopy",    "AcqCredits",
    "AcqDbPrereq",  "AcqEdiOrd",   "AcqEdifact",    "AcqEdiInv",   "AcqTempPea", "AcqEdiRsp",
    "AcqEdiUpld",   "AcqList",     "AcqParam",      "AcqPoApp",    "AcqPPrint",  "AcqPr",
    "AcqRenew",     "AcqReport",   "AcqSent",       "AcqStApp",    "AcqMain",
};

const char* kLoginAdmin = "login admin admin\n";

TEST(Startup, UnitsStartInOrderAndEndInExactlyTheReverseOrder) {
  Workspace ws;
  const auto r = ws.Run({"--db", ws.Db()}, kLoginAdmin);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.transcript;

  const std::vector<std::string> expected(std::begin(kUnits), std::end(kUnits));
  EXPECT_EQ(LinesWithPrefix(r.trace, "trace: body "), expected);
  std::vector<std::string> reversed(expected.rbegin(), expected.rend());
  EXPECT_EQ(LinesWithPrefix(r.trace, "trace: termination "), reversed);

  // The registered pairs: every unit but the two without one, Terminate in
  // the reverse order of Initialize.
  std::vector<std::string> paired;
  for (const auto& u : expected) {
    if (u != "AcqBase" && u != "AcqNumWords") paired.push_back(u);
  }
  EXPECT_EQ(LinesWithPrefix(r.trace, "trace: Initialize "), paired);
  std::reverse(paired.begin(), paired.end());
  EXPECT_EQ(LinesWithPrefix(r.trace, "trace: Terminate "), paired);
  EXPECT_NE(r.transcript.find("0x0BD0 -> 0"), std::string::npos) << r.transcript;
}

TEST(Startup, WrongPasswordShowsTheServerTextOnceAndLoadsNothing) {
  Workspace ws;
  const auto r = ws.Run({"--db", ws.Db()}, "login admin not-the-password\n");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(CountOf(r.transcript, "Login failed for user 'admin'."), 1u) << r.transcript;
  EXPECT_NE(r.transcript.find("0x0BD0 -> -1"), std::string::npos);
  EXPECT_EQ(r.trace.find("program_feature"), std::string::npos) << "privileges were loaded";
}

TEST(Startup, UnknownUserIsRefusedLikeAWrongPassword) {
  Workspace ws;
  const auto r = ws.Run({"--db", ws.Db()}, "login nobody admin\n");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(CountOf(r.transcript, "Login failed for user 'nobody'."), 1u) << r.transcript;
}

TEST(Startup, FeatureMismatchShowsString214AndClosesTheModule) {
  const char* mismatches[] = {
      "delete from program_feature where program_name='acq' and program_feature='poDel'",
      "update program_feature set program_feature='poDelX' where program_name='acq' and "
      "program_feature='poDel'",
  };
  for (const char* sql : mismatches) {
    SCOPED_TRACE(sql);
    Workspace ws;
    ws.Exec(sql);
    const auto r = ws.Run({"--db", ws.Db()}, kLoginAdmin);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(CountOf(r.transcript, "The secured program features in the database do not match "
                                    "the secured program features expected by this program."),
              1u)
        << r.transcript;
    EXPECT_NE(r.transcript.find("0x0BD0 -> -1"), std::string::npos);
    // The module closed itself: its posted WM_CLOSE reached the client.
    EXPECT_NE(r.trace.find("post 0x0010"), std::string::npos) << r.trace;
    EXPECT_EQ(LinesWithPrefix(r.trace, "trace: termination ").size(), 59u);
  }
}

TEST(Startup, TwoParameterRowsStillStart) {
  Workspace ws;
  ws.Exec("insert into acq_parameter(fiscal_year) select fiscal_year from acq_parameter");
  const auto r = ws.Run({"--db", ws.Db()}, kLoginAdmin);
  EXPECT_EQ(r.exitCode, 0) << r.err << r.transcript;
}

TEST(Startup, BadDatabasesGetAClearMessageAndLoseNothing) {
  ACQ_SQLITE_ONLY("about database files that are missing or not databases");
  Workspace ws;
  const std::string garbage = (ws.Dir() / "garbage.db").string();
  std::ofstream(garbage) << "this is not a database, just some text that someone saved here\n";
  const auto garbageSize = std::filesystem::file_size(garbage);
  const struct {
    const char* note;
    std::vector<std::string> args;
    const char* shown;
  } cases[] = {
      {"missing file", {"--db", (ws.Dir() / "missing.db").string()}, "no such file"},
      {"not a database", {"--db", garbage}, "garbage.db"},
      {"unknown server name", {"--server", "nowhere"}, "Unknown server name 'nowhere'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    const auto r = ws.Run(c.args, kLoginAdmin);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.transcript.find(c.shown), std::string::npos) << r.transcript;
  }
  EXPECT_FALSE(std::filesystem::exists(ws.Dir() / "missing.db"));
  EXPECT_EQ(std::filesystem::file_size(garbage), garbageSize);
}

TEST(Startup, ServerNameResolvesThroughTheWorkstationConfiguration) {
  Workspace ws;
  std::ofstream(ws.Dir() / "workstation.ini")
      << "[Servers]\nbranch = " << (testlib::OnServer() ? "" : "sqlite:") << ws.Db() << "\n";
  const auto r = ws.Run({"--server", "branch"}, kLoginAdmin);
  EXPECT_EQ(r.exitCode, 0) << r.err << r.transcript;
}

// libpq's own files work through a URI: the service file names the
// database (the password file, PGPASSFILE, is what every server test uses).
TEST(Startup, ServerDatabaseNamedByTheServiceFileOpens) {
  if (!testlib::OnServer()) GTEST_SKIP() << "about libpq's service file";
  Workspace ws;
  const std::string uri = ws.Db();
  const size_t slash = uri.find('/', uri.find("://") + 3), query = uri.find('?');
  const std::string database = uri.substr(slash + 1, query == std::string::npos
                                                         ? std::string::npos
                                                         : query - slash - 1);
  const std::string services = (ws.Dir() / "pg_service.conf").string();
  std::ofstream(services) << "[branch]\ndbname=" << database << "\n";
  std::ofstream(ws.Dir() / "workstation.ini")
      << "[Servers]\nbranch = " << uri.substr(0, slash + 1)
      << (query == std::string::npos ? "?" : uri.substr(query) + "&") << "service=branch\n";
  ScopedEnv serviceFile("PGSERVICEFILE", services);
  const auto r = ws.Run({"--server", "branch"}, kLoginAdmin);
  EXPECT_EQ(r.exitCode, 0) << r.err << r.transcript;
}

// The library `acq init` made, in a file of any name or in an empty
// database on the server, opens with the demo library in it.
TEST(Startup, DatabaseThatInitMadeOpensWithTheDemoLibrary) {
  Workspace ws;
  std::optional<testlib::TestLibrary> empty;   // the server's database the site made
  if (testlib::OnServer()) empty.emplace(false);
  const std::string made = empty ? empty->Target() : (ws.Dir() / "libdata").string();
  auto r = ws.Run({"init", "--demo", "--db", made});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(made), std::string::npos) << r.out;
  r = ws.Run({"--db", made}, std::string(kLoginAdmin) +
                                 "command 152\nsearch po_number \"PO-2026\"\nshow\n");
  EXPECT_EQ(r.exitCode, 0) << r.err << r.transcript;
  EXPECT_NE(r.transcript.find("0x0BD0 -> 0"), std::string::npos) << r.transcript;
  const std::string pos = "SELECT count(*), min(po_number), max(po_number) FROM po";
  EXPECT_EQ(e2e::QueryRow(made, pos), e2e::QueryRow(ws.Db(), pos));
  EXPECT_NE(r.transcript.find("PO-2026-0006"), std::string::npos) << r.transcript;
}

// What `acq` (exit status 2) and the admin commands (exit status 1) say of
// a database they cannot use, and that they leave it as it was: a server
// that cannot be reached, one that refuses the password, a database of
// another program, and libraries of an older and of a newer schema.
TEST(Startup, DatabaseFaultsGetAClearMessageAndTheDocumentedStatus) {
  const int built = DbAdmin_SchemaVersion();
  const struct {
    const char* note;
    bool demo;              // the database holds the demo library
    const char* sql;        // what is done to it first
    const char* target;     // in place of the database's own (it needs no server)
    bool wrongPassword;     // PGPASSFILE holds a wrong password
    std::vector<std::string> admin;   // an admin command, before --db
    std::string runSays, adminSays;   // how the messages start; '@' is the target
  } cases[] = {
      {"unreachable", true, "", "postgresql://acq@127.0.0.1:1/library", false, {"init"},
       "Cannot open database '@': ", "Cannot open database '@': "},
      {"password in the URI", true, "", "postgresql://acq:s3cret@127.0.0.1:1/library", false,
       {"user", "list"}, "Cannot open database '@': ", "Cannot open database '@': "},
      {"wrong password", true, "", nullptr, true, {"upgrade"}, "Cannot open database '@': ",
       "Cannot open database '@': "},
      {"another program's", false,
       "CREATE TABLE customers(id INTEGER NOT NULL, name TEXT); "
       "INSERT INTO customers(id, name) VALUES(1, 'O''Brien')",
       nullptr, false, {"init", "--demo"}, "'@' is not a library database.",
       testlib::OnServer() ? "Cannot create the library in '@': it already holds tables (1); "
                             "acq init needs an empty database."
                           : "'@' already exists; acq init never touches an existing file."},
      // Two versions back: the upgrade runs the next to last migration again,
      // which fails on either engine (the last one does nothing on SQLite).
      {"older", true, "UPDATE pw_schema_version SET version = version - 2", nullptr, false,
       {"upgrade"}, "Cannot upgrade '@': Migration " + std::to_string(built - 1) + ": ",
       "Cannot upgrade '@': Migration " + std::to_string(built - 1) + ": "},
      {"newer", true, "UPDATE pw_schema_version SET version = version + 1", nullptr, false,
       {"user", "list"},
       "'@' schema version " + std::to_string(built + 1) + " is newer than this program (" +
           std::to_string(built) + ").",
       "'@' schema version " + std::to_string(built + 1) + " is newer than this program (" +
           std::to_string(built) + ")."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    if (c.wrongPassword && !testlib::OnServer()) continue;
    Workspace ws;
    std::optional<testlib::TestLibrary> own;   // a database without the library
    if (!c.demo) own.emplace(false);
    const testlib::TestLibrary& lib = own ? *own : ws.Lib();
    const std::string target = c.target ? c.target : lib.Target();
    if (own && !testlib::OnServer()) {   // a file of another program
      std::unique_ptr<pwdb::DbConnection> conn;
      std::string error;
      ASSERT_EQ(pwdb::DbEngine_Open(target, true, conn, error), kDbOk) << error;
    }
    if (*c.sql) {
      ASSERT_EQ(lib.Exec(c.sql), "");
    }
    const std::string everything =
        c.demo ? "SELECT (SELECT max(version) FROM pw_schema_version), (SELECT count(*) FROM "
                 "pw_user), (SELECT count(*) FROM pw_user_privilege), (SELECT count(*) FROM "
                 "statistics_event), (SELECT count(*) FROM po)"
               : "SELECT count(*), max(name) FROM customers";
    const std::vector<std::string> before = lib.Rows(everything);
    const std::string shown = pwdb::DbEngine_ShownTarget(target);
    const auto says = [&](std::string text) {
      if (const size_t at = text.find('@'); at != std::string::npos) text.replace(at, 1, shown);
      return text;
    };
    const auto hidden = [](const std::string& text) {
      return text.find("s3cret") == std::string::npos;
    };
    std::optional<ScopedEnv> passwords;
    if (c.wrongPassword) {
      const std::string file = (ws.Dir() / "pgpass").string();
      std::ofstream(file) << "*:*:*:*:not-the-password\n";
      std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_write);
      passwords.emplace("PGPASSFILE", file);
    }
    // A password written into the URI works, with one warning that it
    // belongs in the password file; it is never shown.
    const std::string warning = "acq: warning: the database URI " + shown + " holds a password";
    const size_t warnings = shown == target ? 0 : 1;

    auto r = ws.Run({"--db", target}, kLoginAdmin);
    EXPECT_EQ(r.exitCode, 2) << r.err << r.transcript;
    EXPECT_NE(r.transcript.find("msgbox \"Database Error\" \"" + says(c.runSays)),
              std::string::npos) << r.transcript;
    EXPECT_EQ(CountOf(r.err, warning), warnings) << r.err;
    EXPECT_TRUE(hidden(r.transcript) && hidden(r.err)) << r.err << r.transcript;

    std::vector<std::string> args = c.admin;
    args.insert(args.end(), {"--db", target});
    r = ws.Run(args);
    EXPECT_EQ(r.exitCode, 1) << r.err << r.out;
    const std::vector<std::string> told = LinesWithPrefix(r.err, "acq: ");
    ASSERT_EQ(told.size(), 1 + warnings) << r.err;   // one line of its own, on stderr
    EXPECT_EQ(told.back().rfind(says(c.adminSays), 0), 0u) << r.err;
    EXPECT_EQ(CountOf(r.err, warning), warnings) << r.err;
    EXPECT_TRUE(hidden(r.err) && hidden(r.out)) << r.err << r.out;
    passwords.reset();
    EXPECT_EQ(lib.Rows(everything), before);
  }
}

TEST(Startup, HostRefusingTheModuleVersionEndsTheProcess) {
  Workspace ws;
  const auto r = ws.Run({"--db", ws.Db(), "--host-version", "7.4"}, kLoginAdmin);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("does not accept"), std::string::npos) << r.err;
}

TEST(Library, ExportsOnlyItsThreeEntryPoints) {
  FILE* nm = popen("nm -D --defined-only " ACQ_BIN_DIR "/libPwAcq75.so", "r");
  ASSERT_NE(nm, nullptr);
  std::vector<std::string> names;
  char line[512];
  while (fgets(line, sizeof line, nm) != nullptr) {
    std::string s(line);
    s.erase(s.find_last_not_of("\r\n") + 1);
    names.push_back(s.substr(s.rfind(' ') + 1));
  }
  ASSERT_EQ(pclose(nm), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DllEntryPoint", "MainWndProc", "SetHwnd"}));
}

}  // namespace
