/*
 * Builds Markdown text for benchmarks by repeating a numbered section until a byte target is
 * reached. The size is tested only between sections, so a result stops at a section's end and is
 * usually a little longer than asked; a target of 0 gives an empty string. Nothing but the
 * arguments and the counter goes into the text, so equal calls give equal documents.
 */
#include "BenchDocuments.h"

namespace sorvane::bench {

std::string mixedSectionsDocument(std::size_t bytes, bool pictures)
{
    std::string text;
    for (int section = 0; text.size() < bytes; ++section) {
        const std::string n = std::to_string(section);
        text += "## Section " + n + "\n\n";
        text += "Some *emphasis*, **strong** text, a [link](https://example.com/" + n +
                ") and `inline " + n + "` code. Quotes \"curly\" -- dashes... and more words to read.\n\n";
        text += "- item one " + n + "\n- item two\n  - nested item\n- [x] done task\n\n";
        text += "| name | value |\n|:-----|------:|\n| a" + n + " | 1 |\n| b | 2 |\n\n";
        text += "> A quoted line " + n + "\n> continues here.\n\n";
        text += "```python\ndef f" + n + "(x):\n    return x * " + n + "  # comment\n```\n\n";
        // The remainder keeps the names to eight pictures: section 9 shows figure1.png again.
        if (pictures) text += "![figure " + n + "](figures/figure" + std::to_string(section % 8) + ".png)\n\n";
    }
    return text;
}

std::string windowBenchDocument(std::size_t bytes)
{
    std::string text;
    for (int section = 1; text.size() < bytes; ++section) {
        text += "## Section " + std::to_string(section) + "\n\n";
        text += "A paragraph with *emphasis*, **strong text**, `inline code` and a [link](https://example.org/" +
                std::to_string(section) + "). It runs on for a while so that lines wrap in the preview.\n\n";
        text += "- first item\n- second item with more words\n  - nested item\n- [ ] a task\n\n";
        text += "> A quoted remark about section " + std::to_string(section) + ".\n\n";
        // Sections count from 1 here, so the first fence comes with section 5.
        if (section % 5 == 0) text += "```cpp\nint main() { return " + std::to_string(section) + "; }\n```\n\n";
    }
    return text;
}

}  // namespace sorvane::bench
