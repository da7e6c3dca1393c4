// Registry tests: store files and dumps.
#include "tests/platform/linux/registry/store_fixture.h"

#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "tests/support/test_env.h"

namespace regtest {

namespace {
std::string MakeFolder(const std::string& tag) {
    static int serial = 0;
    std::string folder = qtest::ScratchPath("store-" + tag + "-" + std::to_string(++serial));
    mkdir(folder.c_str(), 0700);
    return folder;
}
}  // namespace

FreshStore::FreshStore(const std::string& tag)
    : folder_(MakeFolder(tag)), path_(folder_ + "/registry.db"), env_("QUILLON_REGISTRY", path_.c_str()) {}

std::string FreshStore::Snapshot() const { return ReadFileBytes(path_); }

std::string ReadFileBytes(const std::string& path) { return qtest::ReadWholeFile(path); }

std::string GarbageBytes() {
    std::string garbage(8192, '\0');
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 131 + 7) % 251);
    return garbage;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string StoreContent(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "";
    }
    std::ostringstream out;
    for (const char* sql : {"SELECT * FROM keys ORDER BY id", "SELECT * FROM vals ORDER BY id",
                            "SELECT * FROM sqlite_sequence ORDER BY name"}) {
        out << sql << "\n";
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) out << "prepare failed\n";
        int rc = SQLITE_DONE;
        while (stmt && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_INTEGER) {
                    out << sqlite3_column_int64(stmt, c);
                } else {
                    const unsigned char* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, c));
                    for (int i = 0; i < sqlite3_column_bytes(stmt, c); ++i)
                        out << std::hex << std::setw(2) << std::setfill('0') << int(p[i]) << std::dec;
                }
                out << ' ';
            }
            out << "\n";
        }
        if (stmt && rc != SQLITE_DONE) out << "step failed " << rc << "\n";
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out.str();
}

bool UseWriteAheadLog(const std::string& path) {
    sqlite3* db = nullptr;
    bool done = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            done = std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) == "wal";
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return done;
}

}  // namespace regtest
