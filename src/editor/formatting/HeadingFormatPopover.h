#pragma once

#include "editor/formatting/FormatChoiceList.h"

#include <functional>

namespace sorvane::editor::formatting {

/// The heading-level picker: "Body" and headings 1 to 6, each title in the
/// size of its level. A press calls `select` with the level, also for the
/// selected one. Main thread.
class HeadingFormatPopover : public FormatChoiceList {
public:
    HeadingFormatPopover(int selectedLevel, std::function<void(int level)> select);

private:
    std::function<void(int)> select_;
};

}  // namespace sorvane::editor::formatting
