#pragma once

#include "editor/formatting/FormatChoiceList.h"

#include <functional>
#include <string>

namespace sorvane::editor::formatting {

/// The list-style picker: none, bulleted, numbered and task list. A press
/// calls `select` with the style id ("none", "bullet", "ordered", "task").
/// Main thread.
class ListFormatPopover : public FormatChoiceList {
public:
    ListFormatPopover(const std::string& selectedStyle, std::function<void(const std::string& style)> select);

private:
    std::function<void(const std::string&)> select_;
};

}  // namespace sorvane::editor::formatting
