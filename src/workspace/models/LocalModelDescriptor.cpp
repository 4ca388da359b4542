/*
 * Builds the download address of a model file and sums file sizes. sourceURL() picks between the
 * descriptor's own base and the hub, and both ways escape names through encodedPathComponent(), so
 * a special character in a name cannot alter the path's structure.
 */
#include "workspace/models/LocalModelDescriptor.h"

#include <cstdio>
#include <numeric>

namespace sorvane::workspace {

std::int64_t LocalModelDescriptor::totalBytes() const {
    return std::accumulate(files.begin(), files.end(), std::int64_t{0},
                           [](std::int64_t sum, const LocalModelFile& file) { return sum + file.sizeBytes; });
}

const std::string& LocalModelDescriptor::modelHubBaseURL() {
    static const std::string base = "https://huggingface.co";
    return base;
}

std::string encodedPathComponent(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Read as unsigned so that bytes above 127 print as two digits, not as a sign-extended
    // negative number.
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            // Room for "%", two digits and the terminating NUL: a space, byte 32, becomes "%20".
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

std::string LocalModelDescriptor::hubFileURL(const LocalModelFile& file) const {
    std::string url = modelHubBaseURL();
    // The repository's "/" stays a path separator; each piece is its own component.
    std::size_t start = 0;
    while (start <= repository.size()) {
        const auto slash = repository.find('/', start);
        const auto piece = repository.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!piece.empty()) url += "/" + encodedPathComponent(piece);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    url += "/resolve/" + encodedPathComponent(revision) + "/" + encodedPathComponent(file.name);
    return url;
}

std::string LocalModelDescriptor::sourceURL(const LocalModelFile& file) const {
    if (!downloadBaseURL) return hubFileURL(file);
    // Trailing slashes are stripped from a copy, so a base ending in "//" still gets exactly one
    // before the name.
    std::string base = *downloadBaseURL;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/" + encodedPathComponent(file.name);
}

}  // namespace sorvane::workspace
