/*
 * Owns one prepared SQLite statement and wraps its bind, step, read and reset cycle. A null
 * handle_ marks a finalised or moved-from object, and each method that uses the handle checks for
 * it first. Callers bind, step until false while reading columns after each true, then reset
 * before binding the next row.
 */
#include "workspace/search/SearchStatement.h"

#include <sqlite3.h>

#include <cstring>

namespace sorvane::workspace {

SearchStatement::SearchStatement(sqlite3_stmt* handle, std::function<std::string()> errorMessage)
    : handle_(handle), errorMessage_(std::move(errorMessage))
{
}

SearchStatement::~SearchStatement()
{
    finalize();
}

// Leaves the source with a null handle, so its destructor does not finalise the statement a second
// time.
SearchStatement::SearchStatement(SearchStatement&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), errorMessage_(std::move(other.errorMessage_))
{
}

SearchStatement& SearchStatement::operator=(SearchStatement&& other) noexcept
{
    if (this != &other) {
        // The statement held so far must be released before its handle is overwritten, or it would
        // leak; the self check keeps an object from finalising its own.
        finalize();
        handle_ = std::exchange(other.handle_, nullptr);
        errorMessage_ = std::move(other.errorMessage_);
    }
    return *this;
}

void SearchStatement::bindText(std::string_view text, int index)
{
    if (!handle_) return;
    // The value ends at the first NUL, as a C string would.
    const auto nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, as the view's memory may be
    // gone by the time of step().
    sqlite3_bind_text(handle_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void SearchStatement::bindDouble(double value, int index)
{
    if (handle_) sqlite3_bind_double(handle_, index, value);
}

void SearchStatement::bindInt64(std::int64_t value, int index)
{
    if (handle_) sqlite3_bind_int64(handle_, index, value);
}

void SearchStatement::bindNull(int index)
{
    if (handle_) sqlite3_bind_null(handle_, index);
}

void SearchStatement::bindBlob(const std::vector<std::uint8_t>& bytes, int index)
{
    if (handle_) sqlite3_bind_blob(handle_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void SearchStatement::bindBlob(std::span<const std::uint8_t> bytes, int index)
{
    if (handle_) sqlite3_bind_blob(handle_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

SearchResult<bool> SearchStatement::step()
{
    if (!handle_) return SearchError::database("statement already finalized", SQLITE_MISUSE);
    const int result = sqlite3_step(handle_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    // The message is fetched right after the failed step, before another call on the connection
    // can replace it. The mask cuts an extended result code to its primary one: 2067 (unique
    // constraint) becomes 19 (constraint).
    return SearchError::database(errorMessage_ ? errorMessage_() : std::string("database closed"), result & 0xff);
}

std::int64_t SearchStatement::columnInt64(int column) const
{
    // SQLite also reads NULL as 0, so use isNull where the two must be told apart.
    return handle_ ? sqlite3_column_int64(handle_, column) : 0;
}

double SearchStatement::columnDouble(int column) const
{
    return handle_ ? sqlite3_column_double(handle_, column) : 0.0;
}

std::optional<std::string> SearchStatement::columnText(int column) const
{
    if (!handle_) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
    if (!text) return std::nullopt;
    // Copies the text, because SQLite's pointer lasts only until the next step, reset or finalize.
    // The copy ends at the first NUL, which matches bindText.
    return std::string(text);
}

bool SearchStatement::isNull(int column) const
{
    return !handle_ || sqlite3_column_type(handle_, column) == SQLITE_NULL;
}

std::vector<std::uint8_t> SearchStatement::columnBlob(int column) const
{
    if (!handle_) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(handle_, column));
    const int count = sqlite3_column_bytes(handle_, column);
    // SQLite gives a null pointer for a zero-length BLOB too, so NULL and an empty BLOB both come
    // back as an empty vector.
    if (!bytes || count <= 0) return {};
    return std::vector<std::uint8_t>(bytes, bytes + count);
}

std::span<const std::uint8_t> SearchStatement::columnBlobView(int column) const
{
    if (!handle_) return {};
    // Bytes first, then the length: sqlite3_column_bytes must follow the
    // pointer call so no type conversion invalidates it.
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(handle_, column));
    const int count = sqlite3_column_bytes(handle_, column);
    if (!bytes || count <= 0) return {};
    return {bytes, static_cast<std::size_t>(count)};
}

void SearchStatement::reset()
{
    if (!handle_) return;
    sqlite3_reset(handle_);
    // sqlite3_reset keeps the bound values, so without this a parameter left unbound for the next
    // row would reuse the last row's value.
    sqlite3_clear_bindings(handle_);
}

void SearchStatement::finalize()
{
    // The handle is cleared as it is taken, which lets the destructor run after an explicit call
    // without releasing it twice.
    if (auto* handle = std::exchange(handle_, nullptr)) sqlite3_finalize(handle);
}

}  // namespace sorvane::workspace
