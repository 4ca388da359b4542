#pragma once

#include "export/core/ZIPArchiveWriter.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sorvane::exporting {

// ---- EPUB package ------------------------------------------------------------------
//
// A rendered document, already split into XHTML sections with its headings,
// pictures and metadata, turned into an EPUB 3 file: the OCF container
// document, the package document, the navigation document, one stylesheet,
// one file per section and the pictures, in one ZIP container. Every text
// file is UTF-8 with one LF after each line and no indentation; everything
// taken from the document is XML-escaped except the sections' XHTML, which
// goes in unchanged but must make a well-formed document. A plain value with
// no shared state: archive() may run on any thread.

struct EPUBPackage {
    struct Section {
        /// Relative to the OEBPS folder.
        std::string fileName;
        /// May be empty: the book's title stands in.
        std::string title;
        /// Serialised XHTML placed unchanged inside the body element.
        std::string xhtml;
        bool containsMath = false;
        bool operator==(const Section&) const = default;
    };

    struct Heading {
        int level = 1;  // 1 to 6
        std::string title;
        /// A section file name, optionally followed by "#" and a fragment.
        std::string href;
        bool operator==(const Heading&) const = default;
    };

    struct Resource {
        /// Relative to the OEBPS folder.
        std::string path;
        /// "image/png" or "image/jpeg".
        std::string mediaType;
        std::vector<std::uint8_t> data;
        bool operator==(const Resource&) const = default;
    };

    /// A section whose complete document is not well-formed XML.
    struct PackageError {
        enum class Kind { malformedSection };
        Kind kind = Kind::malformedSection;
        /// The offending section's file name.
        std::string fileName;
        bool operator==(const PackageError&) const = default;
    };

    /// What the front matter says about the book.
    struct Metadata {
        std::optional<std::string> title;
        std::vector<std::string> authors;
        /// Never empty.
        std::string language;
        bool operator==(const Metadata&) const = default;
    };

    using ArchiveResult = std::variant<ZIPArchiveWriter::Bytes, PackageError, ZIPArchiveWriter::ArchiveError>;

    std::string title;
    std::vector<std::string> authors;
    /// A BCP 47 tag.
    std::string language;
    std::string identifier;
    std::chrono::system_clock::time_point modified;
    std::vector<Section> sections;
    std::vector<Heading> headings;
    std::vector<Resource> resources;

    bool operator==(const EPUBPackage&) const = default;

    /// Title, authors and language from the document's YAML or TOML front
    /// matter (keys in any letter case, the later of two equal keys wins);
    /// the language is resolved from the body when none is declared. Never
    /// fails.
    static Metadata frontMatterMetadata(std::string_view markdown);

    /// A declared language ("_" read as "-") that is a well-formed language
    /// tag, else the dominant language of the body's first 20,000
    /// characters, else the locale's language, else "en".
    static std::string resolveLanguage(const std::optional<std::string>& declared, std::string_view body);
    /// The same with the locale's language given (nothing: the locale has none).
    static std::string resolveLanguage(const std::optional<std::string>& declared, std::string_view body,
                                       const std::optional<std::string>& localeLanguage);

    /// The book's bytes. Fails with malformedSection for the first section
    /// whose document is not well-formed (later ones are not examined), or
    /// with the ZIP writer's tooLarge. Leaves the package unchanged; the same
    /// package always gives the same bytes.
    ArchiveResult archive() const;

    /// The texts of the files, as archive() writes them.
    std::string packageDocument() const;
    std::string navigationDocument() const;
    std::string sectionDocument(const Section& section) const;
    /// The manifest line of the section numbered `index` (from 1).
    static std::string manifestItem(std::size_t index, const Section& section);
    /// The same for every book; built once, thread-safe.
    static const std::string& containerDocument();
    static const std::string& stylesheet();

    /// "&", "<", ">" and '"' as entities; control characters other than tab,
    /// LF and CR, and U+FFFE and U+FFFF, dropped; everything else unchanged.
    static std::string xmlEscaped(std::string_view text);
};

/// The modification time as the package writes it: "YYYY-MM-DDThh:mm:ssZ", UTC.
std::string internetDateTime(std::chrono::system_clock::time_point time);

}  // namespace sorvane::exporting
