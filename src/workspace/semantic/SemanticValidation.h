#pragma once

#include "workspace/search/SearchRecord.h"
#include "workspace/semantic/SemanticError.h"
#include "workspace/semantic/SemanticIndexConfiguration.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

/// Checks an embedding vector and scales it to unit length: the dimension
/// first, then finite components, then a positive finite norm. A norm within
/// 0.001 of 1 keeps the vector as given. `context` names what was embedded
/// and is repeated in the error. Pure; any thread.
SemanticResult<std::vector<float>> validatedUnitVector(std::vector<float> vector, std::int64_t dimension,
                                                       std::string_view context);

/// Checks a record's id, path, content hash and sizes against the index's
/// limits, in that order, giving the first failure. Lengths are
/// user-perceived characters of the untrimmed texts.
SemanticStatus validateSemanticRecord(const SearchRecord& record, const SemanticIndexConfiguration& configuration);

}  // namespace sorvane::workspace
