/*
 * Opens a safetensors file by reading its header once, in the constructor, and leaves a map of
 * names to views over the mapped bytes. The layout is an 8-byte length, a JSON header of that
 * length, then the data region. Checks go from the outside in: lengths first, then the JSON, then
 * each tensor's fields, and finally the tensors against each other, so each step can rely on the
 * earlier ones. The views hold no copy of the data and depend on the mapping owned by file_.
 * Lookups afterwards are plain map searches.
 */
#include "workspace/models/engine/SafetensorsFile.h"

#include "workspace/models/engine/EngineError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace sorvane::workspace::engine {

namespace {

// A regular entry nests three containers: the header object, the tensor's object, and its shape or
// offsets array.
constexpr int kMaxJsonDepth = 4;
constexpr std::size_t kMaxRank = 8;

// Carries the file name so that every parsing failure reports it in the same form.
struct Loader {
    std::string file;

    [[noreturn]] void fail(const std::string& what) const {
        throw EngineError(EngineErrorCode::MalformedWeights, file + ": " + what);
    }
    [[noreturn]] void failTensor(const std::string& name, const std::string& what) const {
        throw EngineError(EngineErrorCode::MalformedWeights, file + ": tensor " + name + ": " + what);
    }

    // The string check has to come first, because get_ref throws the JSON library's own exception
    // on a type mismatch and this runs outside the parse's try block. An unlisted dtype rejects
    // the whole file, not just that tensor.
    DType parseDType(const std::string& name, const nlohmann::json& value) const {
        if (!value.is_string()) {
            failTensor(name, "dtype is not a string");
        }
        const auto& text = value.get_ref<const std::string&>();
        if (text == "U32") return DType::U32;
        if (text == "F16") return DType::F16;
        if (text == "BF16") return DType::BF16;
        if (text == "F32") return DType::F32;
        failTensor(name, "unsupported dtype " + text);
    }

    // The JSON library keeps integers written without a minus sign as unsigned, so -1, 2.0 and "2"
    // all fail here instead of being converted.
    std::uint64_t nonNegative(const std::string& name, const nlohmann::json& value, const char* field) const {
        if (!value.is_number_unsigned()) {
            failTensor(name, std::string(field) + " is not a non-negative integer");
        }
        return value.get<std::uint64_t>();
    }
};

}  // namespace

SafetensorsFile::SafetensorsFile(const std::filesystem::path& path) : file_(path) {
    const Loader loader{file_.path().filename().string()};
    const auto bytes = file_.bytes();
    if (bytes.size() < 8) {
        loader.fail("truncated: no header length");
    }
    // The length is little-endian, so the loop starts at the most significant byte, index 7. Bytes
    // 10 01 followed by six zeros in hex give 0x110, which is 272.
    std::uint64_t headerLength = 0;
    for (int i = 7; i >= 0; --i) {
        headerLength = headerLength << 8 | std::uint64_t(bytes[std::size_t(i)]);
    }
    if (headerLength > kMaxHeaderBytes) {
        loader.fail("header of " + std::to_string(headerLength) + " bytes exceeds the limit");
    }
    // Subtracting from the size cannot wrap, since at least 8 bytes are known to be there.
    if (headerLength > bytes.size() - 8) {
        loader.fail("truncated: header runs past the end of the file");
    }
    const auto headerText = std::string_view(reinterpret_cast<const char*>(bytes.data()) + 8, headerLength);
    // Every data_offsets pair counts from the start of this region, not from the start of the
    // file.
    const auto dataRegion = bytes.subspan(8 + headerLength);

    // Depth is capped while parsing so a hostile header cannot nest without end.
    const nlohmann::json::parser_callback_t limitDepth = [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        // The EngineError thrown here passes the catch below, which takes the JSON library's
        // exceptions, and so keeps its own message.
        if (depth > kMaxJsonDepth) {
            loader.fail("header nests too deeply");
        }
        return true;
    };
    nlohmann::json header;
    try {
        header = nlohmann::json::parse(headerText.begin(), headerText.end(), limitDepth);
    } catch (const nlohmann::json::exception& error) {
        loader.fail(std::string("header is not valid JSON: ") + error.what());
    }
    if (!header.is_object()) {
        loader.fail("header is not a JSON object");
    }

    // The name points at a key inside tensors_. Map nodes do not move when others are inserted, so
    // it stays valid through the loop.
    struct Range {
        std::uint64_t begin;
        std::uint64_t end;
        const std::string* name;
    };
    std::vector<Range> ranges;
    for (const auto& [name, entry] : header.items()) {
        if (name == "__metadata__") {
            if (!entry.is_object()) {
                loader.fail("__metadata__ is not an object");
            }
            for (const auto& [key, value] : entry.items()) {
                if (!value.is_string()) {
                    loader.fail("__metadata__ value of " + key + " is not a string");
                }
                metadata_.emplace(key, value.get<std::string>());
            }
            continue;
        }
        if (!entry.is_object() || !entry.contains("dtype") || !entry.contains("shape") || !entry.contains("data_offsets")) {
            loader.failTensor(name, "entry needs dtype, shape and data_offsets");
        }
        TensorView view;
        view.name = name;
        view.dtype = loader.parseDType(name, entry["dtype"]);
        const auto& shape = entry["shape"];
        if (!shape.is_array() || shape.size() > kMaxRank) {
            loader.failTensor(name, "shape is not an array of at most 8 extents");
        }
        // Starting at 1 makes an empty shape a scalar with one element.
        std::uint64_t elements = 1;
        for (const auto& extent : shape) {
            const std::uint64_t value = loader.nonNegative(name, extent, "shape extent");
            // Dividing the maximum tests the product before it can wrap; a zero extent skips the
            // division and makes the product zero.
            if (value != 0 && elements > std::numeric_limits<std::uint64_t>::max() / value) {
                loader.failTensor(name, "shape overflows");
            }
            elements *= value;
            // Clamping keeps an extent above the signed range from turning negative. Such an
            // extent gets past the byte-range check below only beside a zero extent, where the
            // tensor is empty.
            view.shape.push_back(std::int64_t(std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max())));
        }
        const auto& offsets = entry["data_offsets"];
        if (!offsets.is_array() || offsets.size() != 2) {
            loader.failTensor(name, "data_offsets is not a pair");
        }
        const std::uint64_t begin = loader.nonNegative(name, offsets[0], "data offset");
        const std::uint64_t end = loader.nonNegative(name, offsets[1], "data offset");
        // Together with the end check that follows, this keeps the subspan below inside the data
        // region.
        if (begin > end) {
            loader.failTensor(name, "data_offsets are reversed");
        }
        if (end > dataRegion.size()) {
            loader.failTensor(name, "data runs past the end of the file (truncated?)");
        }
        const std::uint64_t elementBytes = byteSize(view.dtype);
        // The division again guards the multiplication. An F32 tensor of shape [2, 3] has 6
        // elements and must span exactly 24 bytes.
        if (elements > std::numeric_limits<std::uint64_t>::max() / elementBytes || elements * elementBytes != end - begin) {
            loader.failTensor(name, "shape does not match its byte range");
        }
        view.bytes = dataRegion.subspan(begin, end - begin);
        // Kernels read words in place; a misaligned view would be undefined behaviour.
        if (reinterpret_cast<std::uintptr_t>(view.bytes.data()) % elementBytes != 0) {
            loader.failTensor(name, "data is not aligned to its element size");
        }
        auto [where, inserted] = tensors_.emplace(name, std::move(view));
        ranges.push_back({begin, end, &where->first});
    }
    // Once sorted by begin, comparing neighbours is enough: if each range starts at or after the
    // previous end, no earlier range can reach it. Ranges [0, 16) and [8, 24) fail because 8 < 16,
    // while [0, 16) and [16, 24) pass, as do gaps.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].begin < ranges[i - 1].end) {
            loader.failTensor(*ranges[i].name, "data overlaps tensor " + *ranges[i - 1].name);
        }
    }
}

// The map's transparent comparator searches by string_view without building a string. The pointer
// refers to the map's own element.
const TensorView* SafetensorsFile::find(std::string_view name) const {
    const auto where = tensors_.find(name);
    return where == tensors_.end() ? nullptr : &where->second;
}

const TensorView& SafetensorsFile::tensor(std::string_view name) const {
    if (const auto* view = find(name)) {
        return *view;
    }
    throw EngineError(EngineErrorCode::MissingTensor, fileName() + ": no tensor " + std::string(name));
}

}  // namespace sorvane::workspace::engine
