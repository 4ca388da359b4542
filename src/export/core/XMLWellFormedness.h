#pragma once

#include <string_view>

namespace sorvane::exporting {

/// Whether `document` parses as a well-formed XML document. The parser never
/// reaches the network, loads no DTD and expands no entity (the text may come
/// from a page that its author controls), and prints nothing. Any thread.
bool isWellFormedXML(std::string_view document);

}  // namespace sorvane::exporting
