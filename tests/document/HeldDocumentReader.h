#pragma once

#include "app/core/DocumentReader.h"
#include "app/core/MarkdownDocument.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::document::test {

// Keeps each read until the test answers it with the text of its choice.
class HeldReader final : public app::DocumentReader {
public:
    void read(std::filesystem::path, Completion completion) override { held.push_back(std::move(completion)); }
    void answer(std::size_t index, const std::string& text) {
        auto document = std::make_unique<app::MarkdownDocument>();
        document->readFromData(text);
        auto completion = std::move(held.at(index));
        completion(std::move(document));
    }
    std::vector<Completion> held;
};

}  // namespace sorvane::document::test
