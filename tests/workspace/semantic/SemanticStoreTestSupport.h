/*
 * Lets tests look at a store's file from outside and build small inputs for it. One helper runs
 * the sqlite3 program and another opens a separate SQLite connection, so both reach the file
 * without going through the store's own connection. The other two build descriptors and chunks
 * with fixed defaults.
 */
#pragma once

#include "workspace/semantic/SemanticVectorStore.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>

namespace sorvane::workspace::test {

/// Output of the sqlite3 program on a file.
inline std::string sqlite3Output(const std::filesystem::path& file, const std::string& command)
{
    // Error text joins the output, so a failing command shows up in the compared string. The path
    // sits in single quotes and the command in double quotes, so neither may contain its own quote
    // character.
    const std::string line = "sqlite3 '" + file.string() + "' \"" + command + "\" 2>&1";
    std::string out;
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

/// Runs SQL on a connection of its own, as another program would.
inline void rawExecute(const std::filesystem::path& file, const std::string& sql)
{
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &handle), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(handle);
}

inline SemanticEmbeddingModelDescriptor testDescriptor(std::string revision = "R1", std::int64_t dimension = 4)
{
    return {"M", std::move(revision), dimension, std::nullopt, std::nullopt};
}

inline SemanticPreparedChunk preparedChunk(std::vector<float> vector, std::string text = "text",
                                           std::vector<std::string> path = {})
{
    SemanticPreparedChunk prepared;
    prepared.chunk.sourceText = std::move(text);
    prepared.chunk.headingPath = std::move(path);
    // The vector goes in as given, neither checked nor scaled to unit length.
    prepared.vector = std::move(vector);
    return prepared;
}

}  // namespace sorvane::workspace::test
