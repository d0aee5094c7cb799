#include "core/library/FullTextRank.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include <sqlite3.h>

#include "core/records/db/DatabaseError.hpp"

namespace pellora::core::FullTextRank {

namespace {

// Connections the function is registered on. FTS5 calls `forget` when a connection closes, so an
// address that SQLite hands out again is never taken for a registered connection.
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unordered_set<sqlite3*>& registry() {
    static std::unordered_set<sqlite3*> connections;
    return connections;
}

void forget(void* connection) {
    const std::lock_guard lock(registryMutex());
    registry().erase(static_cast<sqlite3*>(connection));
}

// The statistics of one query that bm25 needs for every row, computed on its first row; the
// one-phrase form leaves `idf` empty.
struct QueryStatistics {
    double averageLength = 0;
    std::vector<double> idf;        // per phrase
    std::vector<double> frequency;  // per phrase, the current row's weighted hit count
};

constexpr double k1 = 1.2;
constexpr double b = 0.75;

int countRow(const Fts5ExtensionApi*, Fts5Context*, void* count) {
    ++*static_cast<sqlite3_int64*>(count);
    return SQLITE_OK;
}

void deleteStatistics(void* statistics) { delete static_cast<QueryStatistics*>(statistics); }

// The same steps and the same arithmetic, in the same order, as FTS5's bm25, so the doubles match.
// Each phrase's idf costs a query of its own over the whole table, so `withIdf` false skips it.
int queryStatistics(const Fts5ExtensionApi* api, Fts5Context* fts, bool withIdf, QueryStatistics*& out) {
    out = static_cast<QueryStatistics*>(api->xGetAuxdata(fts, 0));
    if (out != nullptr) return SQLITE_OK;
    auto statistics = std::make_unique<QueryStatistics>();
    const int phrases = api->xPhraseCount(fts);
    sqlite3_int64 rows = 0;
    sqlite3_int64 tokens = 0;
    int rc = api->xRowCount(fts, &rows);
    if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
    if (rc != SQLITE_OK) return rc;
    statistics->averageLength = static_cast<double>(tokens) / static_cast<double>(rows);
    for (int i = 0; withIdf && i < phrases; ++i) {
        sqlite3_int64 hits = 0;
        rc = api->xQueryPhrase(fts, i, &hits, &countRow);
        if (rc != SQLITE_OK) return rc;
        double idf = std::log((static_cast<double>(rows - hits) + 0.5) / (static_cast<double>(hits) + 0.5));
        if (idf <= 0.0) idf = 1e-6;
        statistics->idf.push_back(idf);
    }
    statistics->frequency.resize(static_cast<std::size_t>(phrases));
    out = statistics.get();
    rc = api->xSetAuxdata(fts, statistics.release(), &deleteStatistics);
    if (rc != SQLITE_OK) out = nullptr;  // FTS5 has already deleted it
    return rc;
}

// The row's token count over all columns from its docsize value: one SQLite varint per column.
bool rowLength(sqlite3_value* sizes, int columns, int& length) {
    if (sqlite3_value_type(sizes) != SQLITE_BLOB) return false;
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(sizes));
    const int count = sqlite3_value_bytes(sizes);
    int offset = 0;
    length = 0;
    for (int column = 0; column < columns; ++column) {
        if (offset >= count) return false;
        std::uint64_t value = 0;
        for (int i = 0; i < 9 && offset < count; ++i) {
            const unsigned char byte = bytes[offset++];
            if (i == 8) {
                value = (value << 8) | byte;
                break;
            }
            value = (value << 7) | (byte & 0x7f);
            if ((byte & 0x80) == 0) break;
        }
        length += static_cast<int>(static_cast<std::uint32_t>(value));
    }
    return true;
}

// The row's weighted hit count of each phrase, into `statistics.frequency`, and its token count.
// Arguments after the table are the docsize value and the column weights. Each phrase's instances
// are walked on their own: that reads the phrase's position list as it is, where FTS5's instance
// array first merges every phrase's, and it adds the weights in the same order.
int rowFrequencies(const Fts5ExtensionApi* api, Fts5Context* fts, int argc, sqlite3_value** argv,
                   QueryStatistics& statistics, int& length) {
    std::vector<double>& frequency = statistics.frequency;
    const int weights = argc - 1;
    int rc = SQLITE_OK;
    for (std::size_t phrase = 0; rc == SQLITE_OK && phrase < frequency.size(); ++phrase) {
        double hits = 0.0;
        Fts5PhraseIter iterator{};
        int column = 0;
        int offset = 0;
        rc = api->xPhraseFirst(fts, static_cast<int>(phrase), &iterator, &column, &offset);
        while (rc == SQLITE_OK && column >= 0) {
            hits += weights > column ? sqlite3_value_double(argv[1 + column]) : 1.0;
            api->xPhraseNext(fts, &iterator, &column, &offset);
        }
        frequency[phrase] = hits;
    }
    if (rc != SQLITE_OK) return rc;
    if (!rowLength(argv[0], api->xColumnCount(fts), length)) return SQLITE_CORRUPT_VTAB;
    return SQLITE_OK;
}

// One phrase's term of the score: bm25 is the sum over the phrases of idf times this.
double saturation(double frequency, double length, double averageLength) {
    return (frequency * (k1 + 1.0)) / (frequency + k1 * (1 - b + b * length / averageLength));
}

// Reads the row's hit counts and length, or reports the failure as the function's result.
QueryStatistics* readRow(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int argc,
                         sqlite3_value** argv, bool withIdf, int& length) {
    if (argc < 1) {
        sqlite3_result_error(result, "the ranking function needs the row's docsize value", -1);
        return nullptr;
    }
    QueryStatistics* statistics = nullptr;
    int rc = queryStatistics(api, fts, withIdf, statistics);
    if (rc == SQLITE_OK) rc = rowFrequencies(api, fts, argc, argv, *statistics, length);
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(result, rc);
        return nullptr;
    }
    return statistics;
}

// pelloraBm25(table, sizes, weight...)
void bm25(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int argc, sqlite3_value** argv) {
    int length = 0;
    const QueryStatistics* statistics = readRow(api, fts, result, argc, argv, true, length);
    if (statistics == nullptr) return;
    const double d = static_cast<double>(length);
    double score = 0.0;
    for (std::size_t i = 0; i < statistics->frequency.size(); ++i) {
        score += statistics->idf[i] * saturation(statistics->frequency[i], d, statistics->averageLength);
    }
    sqlite3_result_double(result, -1.0 * score);
}

// pelloraBm25OnePhrase(table, sizes, weight...)
void onePhraseBm25(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int argc,
                   sqlite3_value** argv) {
    if (api->xPhraseCount(fts) != 1) {
        sqlite3_result_error(result, "pelloraBm25OnePhrase ranks queries of one phrase only", -1);
        return;
    }
    int length = 0;
    const QueryStatistics* statistics = readRow(api, fts, result, argc, argv, false, length);
    if (statistics == nullptr) return;
    sqlite3_result_double(
        result, -1.0 * saturation(statistics->frequency[0], static_cast<double>(length), statistics->averageLength));
}

[[noreturn]] void refused(sqlite3* connection, int rc) {
    throw DatabaseError(DatabaseError::Kind::sqlite,
                        "Pellora couldn't prepare its library search. Restart Pellora and try again.",
                        std::string("registering the full-text ranking function: ") + sqlite3_errstr(rc) + " (" +
                            sqlite3_errmsg(connection) + ")",
                        rc);
}

}  // namespace

bool onePhraseOrderHolds(double better, double worse) {
    if (better == worse) return true;
    // Each product with the idf (positive, at least about 1 / rows) is within half a unit in the last
    // place of its exact value, so values more than a few units apart keep their order; tiny ones
    // could lose it to underflow.
    const double high = -better;
    const double low = -worse;
    return high >= 1e-280 && high - low > high * 0x1p-48;
}

void ensureRegistered(sqlite3* connection) {
    {
        const std::lock_guard lock(registryMutex());
        if (registry().contains(connection)) return;
    }
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(connection, "SELECT fts5(?1)", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
        rc = sqlite3_step(statement);
        rc = rc == SQLITE_ROW ? SQLITE_OK : rc;
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_OK) refused(connection, rc);
    if (api == nullptr) refused(connection, SQLITE_ERROR);
    rc = api->xCreateFunction(api, std::string(kOnePhraseBm25).c_str(), connection, &onePhraseBm25, nullptr);
    if (rc == SQLITE_OK) rc = api->xCreateFunction(api, std::string(kBm25).c_str(), connection, &bm25, &forget);
    if (rc != SQLITE_OK) refused(connection, rc);
    const std::lock_guard lock(registryMutex());
    registry().insert(connection);
}

}  // namespace pellora::core::FullTextRank
