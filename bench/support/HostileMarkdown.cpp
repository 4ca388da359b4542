/*
 * Builds a Markdown table's header, rule and body row in one loop, so all three have the same
 * number of cells.
 */
#include "HostileMarkdown.h"

namespace sorvane::bench {

std::string wideTableMarkdown(int columns)
{
    std::string header = "|", rule = "|", row = "|";
    for (int i = 0; i < columns; ++i) {
        header += " h" + std::to_string(i) + " |";
        rule += "---|";
        row += " " + std::to_string(i) + " |";
    }
    return "# Wide\n\n" + header + "\n" + rule + "\n" + row + "\n";
}

}  // namespace sorvane::bench
