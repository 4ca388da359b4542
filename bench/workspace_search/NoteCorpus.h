#pragma once

// Generated notes for the search benchmarks: deterministic Latin and Chinese
// text of about 4 KiB each, with a few planted words the query table uses.

#include "workspace/search/SearchRecord.h"

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <optional>

#include <random>
#include <string>
#include <vector>

namespace sorvane::workspace::bench {

inline std::vector<std::string> vocabulary()
{
    static const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "xe", "zu", "pra", "sten",
                                      "dor", "quil", "bre", "fan", "gul", "hop", "jax", "wyn"};
    std::mt19937 random(7);
    std::vector<std::string> words;
    for (int i = 0; i < 3000; ++i) {
        std::string word;
        const int parts = 2 + static_cast<int>(random() % 3);
        for (int p = 0; p < parts; ++p) word += syllables[random() % 20];
        words.push_back(word);
    }
    return words;
}

/// `note` as the i-th generated document: its kind, a modification time a
/// minute after the one before, and a hash of its own.
inline SearchRecord asGeneratedDocument(SearchRecord note, int i)
{
    note.kind = SearchRecordKind::document;
    note.modifiedAt = searchTimeFromSeconds(1'700'000'000.0 + i * 60.0);
    note.contentHash = "hash-" + std::to_string(i);
    return note;
}

inline std::vector<SearchRecord> generateNotes(int count, std::size_t bytesPerNote = 4096)
{
    static const char* chinese[] = {"我们在会议室讨论预算报告。", "图书馆明天开放到晚上九点。",
                                    "计算机科学的课程很有意思。", "请把旅行费用的收据交给财务部门。"};
    const auto words = vocabulary();
    std::mt19937 random(42);
    std::vector<SearchRecord> notes;
    notes.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        SearchRecord note;
        note.id = "notes/folder-" + std::to_string(i % 50) + "/note-" + std::to_string(i) + ".md";
        note.relativePath = note.id;
        note.title = words[random() % words.size()] + " " + words[random() % words.size()];
        std::string body;
        while (body.size() < bytesPerNote) {
            if (random() % 40 == 0) body += chinese[random() % 4];
            else body += words[random() % words.size()];
            body += random() % 12 == 0 ? ".\n" : " ";
        }
        // Planted words: "harvest" in 5 % of the notes, "orchard" in 1 % (all of
        // them also holding "harvest").
        if (i % 100 == 5) body += " orchard";
        if (i % 20 == 5) body += " harvest";
        note.body = std::move(body);
        notes.push_back(asGeneratedDocument(std::move(note), i));
    }
    return notes;
}

/// Chinese notes of about `bytesPerNote` each, made of common words; with
/// `withStudyWords`, one word in eight is one holding 学 (学习, 大学, ...).
inline std::vector<SearchRecord> generateChineseNotes(int count, std::size_t bytesPerNote, bool withStudyWords,
                                                      const std::string& idPrefix)
{
    static const char* words[] = {"我们", "讨论", "预算", "报告", "图书馆", "明天", "开放", "晚上", "计算机", "课程",
                                  "很", "有意思", "请", "旅行", "费用", "收据", "财务", "部门", "项目", "进度",
                                  "会议", "总结", "问题", "方案", "系统", "设计", "数据", "分析", "用户", "需求",
                                  "测试", "结果", "时间", "安排", "工作", "计划", "今天", "天气"};
    static const char* study[] = {"学习", "学生", "大学", "科学", "数学", "同学", "学校", "文学"};
    constexpr std::size_t wordCount = sizeof words / sizeof *words;
    std::mt19937 random(static_cast<std::mt19937::result_type>(count + bytesPerNote));
    std::vector<SearchRecord> notes;
    notes.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        SearchRecord note;
        note.id = idPrefix + "/笔记-" + std::to_string(i) + ".md";
        note.relativePath = note.id;
        note.title = std::string(words[random() % wordCount]) + words[random() % wordCount];
        std::string body;
        while (body.size() < bytesPerNote) {
            for (int w = 0; w < 8; ++w)
                body += withStudyWords && random() % 8 == 0 ? study[random() % 8] : words[random() % wordCount];
            body += random() % 5 == 0 ? "。\n" : "，";
        }
        note.body = std::move(body);
        notes.push_back(asGeneratedDocument(std::move(note), i));
    }
    return notes;
}

template <class T>
asio::awaitable<std::optional<T>> wrapOptional(asio::awaitable<T> operation)
{
    co_return std::optional<T>(co_await std::move(operation));
}

/// Runs one operation on `context` from this thread until it ends.
template <class T>
T awaitOn(asio::io_context& context, asio::awaitable<T> operation)
{
    std::optional<T> result;
    bool done = false;
    asio::co_spawn(context, wrapOptional(std::move(operation)), [&](std::exception_ptr, std::optional<T> value) {
        result = std::move(value);
        done = true;
    });
    while (!done) context.run_one();
    return std::move(*result);
}

}  // namespace sorvane::workspace::bench
