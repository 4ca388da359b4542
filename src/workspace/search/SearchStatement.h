#pragma once

#include "workspace/search/SearchResult.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace sorvane::workspace {

/// One prepared SQLite statement: typed binding (parameters from 1), stepping
/// and column reading (columns from 0). Made by `SearchDatabase::prepare`;
/// finalised by `finalize()` or when it goes. After finalising, binds do
/// nothing and column reads give the empty value of their type.
class SearchStatement {
public:
    /// `errorMessage` gives the connection's current message, or "database
    /// closed" once the connection is gone.
    SearchStatement(sqlite3_stmt* handle, std::function<std::string()> errorMessage);
    ~SearchStatement();
    SearchStatement(SearchStatement&& other) noexcept;
    SearchStatement& operator=(SearchStatement&& other) noexcept;
    SearchStatement(const SearchStatement&) = delete;
    SearchStatement& operator=(const SearchStatement&) = delete;

    // Binding results are ignored: a bad binding shows in the next step().
    /// Binds UTF-8 text; SQLite copies it, and a NUL inside ends the value.
    void bindText(std::string_view text, int index);
    void bindDouble(double value, int index);
    void bindInt64(std::int64_t value, int index);
    void bindNull(int index);
    void bindBlob(const std::vector<std::uint8_t>& bytes, int index);
    void bindBlob(std::span<const std::uint8_t> bytes, int index);

    /// True when a row is available, false when done; any other SQLite result
    /// is a database error with the connection's message. Stepping a
    /// finalised statement fails with "statement already finalized" (21).
    SearchResult<bool> step();

    std::int64_t columnInt64(int column) const;
    double columnDouble(int column) const;
    /// Nothing when the value is NULL.
    std::optional<std::string> columnText(int column) const;
    /// The text, with NULL read as the empty text.
    std::string columnTextOrEmpty(int column) const { return columnText(column).value_or(std::string()); }
    bool isNull(int column) const;
    std::vector<std::uint8_t> columnBlob(int column) const;
    /// The BLOB's bytes without a copy (empty for NULL or zero bytes); valid
    /// until the next step, reset or finalize.
    std::span<const std::uint8_t> columnBlobView(int column) const;

    /// Resets the statement and clears its bindings, to run it for another row.
    void reset();
    /// Releases the statement; a second call does nothing.
    void finalize();

private:
    sqlite3_stmt* handle_ = nullptr;
    std::function<std::string()> errorMessage_;
};

}  // namespace sorvane::workspace
