// Chooses the engine of a target: a libpq URI goes to the server engine,
// anything else is an SQLite file.
#include "host/db/DbEngine.h"

#include "host/db/EnginePostgres.h"
#include "host/db/EngineSqlite.h"

namespace pwdb {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool DbEngine_IsServerTarget(std::string_view target) {
  return StartsWith(target, "postgresql:") || StartsWith(target, "postgres:");
}

std::string DbEngine_ShownTarget(std::string_view target) {
  std::string shown(target);
  if (!DbEngine_IsServerTarget(target)) return shown;
  // scheme://user:password@host... : the password is what lies between the
  // first ':' after "//" and the '@' that ends the user part.
  const size_t authority = shown.find("//");
  if (authority != std::string::npos) {
    const size_t end = shown.find_first_of("/?#", authority + 2);
    const size_t at = shown.rfind('@', end == std::string::npos ? std::string::npos : end);
    const size_t colon = shown.find(':', authority + 2);
    if (at != std::string::npos && at > authority && colon != std::string::npos && colon < at)
      shown.replace(colon + 1, at - colon - 1, "***");
  }
  // A password given as a parameter ("?password=..." or "&password=...").
  for (size_t p = shown.find("password="); p != std::string::npos;
       p = shown.find("password=", p + 1)) {
    if (p == 0 || (shown[p - 1] != '?' && shown[p - 1] != '&')) continue;
    const size_t from = p + 9;
    const size_t to = shown.find_first_of("&#", from);
    shown.replace(from, (to == std::string::npos ? shown.size() : to) - from, "***");
  }
  return shown;
}

DbCode DbEngine_Open(std::string_view target, bool create, std::unique_ptr<DbConnection>& out,
                     std::string& error) {
  if (DbEngine_IsServerTarget(target)) return PostgresEngine_Open(target, out, error);
  return SqliteEngine_Open(target, create, out, error);
}

}  // namespace pwdb
