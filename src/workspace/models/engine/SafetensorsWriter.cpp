/*
 * Collects tensors as raw bytes and serialises them as a header length, a JSON header and the data
 * back to back. The typed add methods convert their values and pass through add, which stores
 * shape and data as given, so the caller must make them agree. Nothing is laid out until bytes()
 * runs, and write() puts that result on disk.
 */
#include "workspace/models/engine/SafetensorsWriter.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/HalfFloat.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>

namespace sorvane::workspace::engine {

namespace {

// Copies the values in the machine's own byte order. The empty case skips memcpy because an empty
// vector's pointer may be null.
template <typename T>
std::vector<std::byte> rawBytes(const std::vector<T>& values) {
    std::vector<std::byte> data(values.size() * sizeof(T));
    if (!data.empty()) {
        std::memcpy(data.data(), values.data(), data.size());
    }
    return data;
}

}  // namespace

void SafetensorsWriter::add(std::string name, DType dtype, std::vector<std::int64_t> shape, std::vector<std::byte> data) {
    entries_.push_back({std::move(name), dtype, std::move(shape), std::move(data)});
}

void SafetensorsWriter::addF32(std::string name, std::vector<std::int64_t> shape, const std::vector<float>& values) {
    add(std::move(name), DType::F32, std::move(shape), rawBytes(values));
}

void SafetensorsWriter::addU32(std::string name, std::vector<std::int64_t> shape, const std::vector<std::uint32_t>& values) {
    add(std::move(name), DType::U32, std::move(shape), rawBytes(values));
}

// Any dtype other than BF16 takes the half-float conversion but is recorded as passed, so callers
// must give F16 or BF16.
void SafetensorsWriter::addHalf(std::string name, DType dtype, std::vector<std::int64_t> shape, const std::vector<float>& values) {
    std::vector<std::uint16_t> halves;
    halves.reserve(values.size());
    for (float value : values) {
        halves.push_back(dtype == DType::BF16 ? floatToBfloat16(value) : floatToHalf(value));
    }
    add(std::move(name), dtype, std::move(shape), rawBytes(halves));
}

void SafetensorsWriter::setMetadata(std::string key, std::string value) { metadata_[std::move(key)] = std::move(value); }

std::vector<std::byte> SafetensorsWriter::bytes() const {
    // ordered_json keeps the tensors in the order their data is laid out.
    nlohmann::ordered_json header = nlohmann::ordered_json::object();
    if (!metadata_.empty()) {
        header["__metadata__"] = metadata_;
    }
    // Offsets count from the end of the header: tensors of 24 and 8 bytes get [0, 24] and [24,
    // 32].
    std::uint64_t offset = 0;
    for (const auto& entry : entries_) {
        header[entry.name] = {{"dtype", dtypeName(entry.dtype)},
                              {"shape", entry.shape},
                              {"data_offsets", {offset, offset + entry.data.size()}}};
        offset += entry.data.size();
    }
    std::string text = header.dump();
    // The padding counts towards the stored length. A 61-byte header gains 3 spaces, so the data
    // starts at byte 8 + 64 = 72.
    while (text.size() % 8 != 0) {
        text.push_back(' ');
    }
    std::vector<std::byte> out(8 + text.size());
    const std::uint64_t length = text.size();
    // Lowest byte first, the order in which SafetensorsFile reads the length.
    for (int i = 0; i < 8; ++i) {
        out[std::size_t(i)] = std::byte((length >> (8 * i)) & 0xffu);
    }
    std::memcpy(out.data() + 8, text.data(), text.size());
    // This must follow the same order as the offset loop, with no gaps, or the offsets would point
    // at the wrong data.
    for (const auto& entry : entries_) {
        out.insert(out.end(), entry.data.begin(), entry.data.end());
    }
    return out;
}

void SafetensorsWriter::write(const std::filesystem::path& path) const {
    const auto data = bytes();
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // Closing flushes the buffer, so the check below also catches errors that surface late, as
    // well as a failed open.
    stream.close();
    if (!stream) {
        throw EngineError(EngineErrorCode::FileUnreadable, path.filename().string() + ": cannot be written");
    }
}

}  // namespace sorvane::workspace::engine
