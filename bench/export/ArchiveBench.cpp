// Archiving a generated book (100 sections, 50 pictures, about 20 MB) against
// zlib alone doing the same DEFLATE and CRC-32 work on the same files.
#include "export/core/EPUBPackage.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using sorvane::exporting::EPUBPackage;

// 100 sections of 20,000 bytes make about 2 MB of text and 50 pictures of 360,000 bytes make 18
// MB. Pictures thus dominate the bytes copied and checksummed, while the text alone is deflated.
constexpr int kSections = 100;
constexpr int kPictures = 50;
constexpr std::size_t kSectionBytes = 20'000;
constexpr std::size_t kPictureBytes = 360'000;

// Pictures are stored as they come: bytes that do not compress, as a JPEG's.
std::vector<std::uint8_t> pictureBytes(int seed)
{
    std::vector<std::uint8_t> bytes(kPictureBytes);
    // The seed fixes the whole sequence, so pictures differ from one another but are the same in
    // every run.
    std::uint32_t state = 0x9E3779B9u * static_cast<std::uint32_t>(seed + 1);
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte, because the low bits of a generator that wraps at a power of two
        // repeat after short periods and would compress.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

std::string sectionXHTML(int index)
{
    const std::string n = std::to_string(index);
    std::string xhtml = "<h1 id=\"epub-heading-" + n + "\">Chapter " + n + "</h1>\n";
    // The size is tested before a paragraph is added, so kSectionBytes is a minimum and the last
    // paragraph may run past it.
    for (int paragraph = 0; xhtml.size() < kSectionBytes; ++paragraph) {
        const std::string p = std::to_string(paragraph);
        xhtml += "<p>Paragraph " + p + " of chapter " + n + " has <em>emphasis</em>, <code>code " + p +
                 "</code> and a <a href=\"section-001.xhtml#epub-heading-1\">link</a> back to the start.</p>\n";
        // Paragraphs 0, 10, 20 and so on also get a highlighted code block, for markup of a second
        // kind.
        if (paragraph % 10 == 0)
            xhtml += "<pre><code class=\"hljs\"><span class=\"hljs-keyword\">def</span> f" + p +
                     "(x):\n    <span class=\"hljs-keyword\">return</span> x * " + p + "</code></pre>\n";
    }
    return xhtml;
}

// Builds the book on the first call and returns the same object afterwards. The benchmarks call it
// before their loops, so generating it is not timed, and views into its pictures stay valid while
// they run.
const EPUBPackage& book()
{
    static const EPUBPackage generated = [] {
        EPUBPackage package;
        package.title = "Benchmark book";
        package.authors = {"Bench"};
        package.language = "en";
        package.identifier = "urn:uuid:00000000-0000-4000-8000-000000000000";
        package.modified = std::chrono::system_clock::from_time_t(1'767'225'600);
        for (int i = 1; i <= kSections; ++i) {
            char name[32];
            // Three digits give section-001.xhtml for 1 and section-100.xhtml for 100. The links
            // in sectionXHTML spell out the first of these names, so the two must change together.
            std::snprintf(name, sizeof name, "section-%03d.xhtml", i);
            package.sections.push_back({name, "Chapter " + std::to_string(i), sectionXHTML(i), false});
            package.headings.push_back({1, "Chapter " + std::to_string(i), std::string(name) + "#epub-heading-" +
                                                                             std::to_string(i)});
        }
        for (int i = 1; i <= kPictures; ++i)
            package.resources.push_back({"images/image-" + std::to_string(i) + ".jpg", "image/jpeg", pictureBytes(i)});
        return package;
    }();
    return generated;
}

// The files the archive holds, as texts, and whether each is deflated.
struct ArchiveFile {
    // A view, not a copy: the bytes belong to the vector of texts or to the book.
    std::string_view bytes;
    bool compress;
};

// The result points into the given texts, so the caller must keep that vector alive and unchanged
// while using it.
std::vector<ArchiveFile> archiveFiles(const std::vector<std::string>& texts)
{
    std::vector<ArchiveFile> files;
    // Index 0 is the media type string, which an EPUB stores uncompressed; the texts after it are
    // deflated.
    for (std::size_t i = 0; i < texts.size(); ++i) files.push_back({texts[i], i > 0});
    for (const auto& resource : book().resources)
        files.push_back({std::string_view(reinterpret_cast<const char*>(resource.data.data()), resource.data.size()),
                         false});
    return files;
}

// The media type has to stay first, because archiveFiles tells it from the rest by its position.
std::vector<std::string> archiveTexts()
{
    std::vector<std::string> texts = {"application/epub+zip", EPUBPackage::containerDocument(),
                                      book().packageDocument(), book().navigationDocument(), EPUBPackage::stylesheet()};
    for (const auto& section : book().sections) texts.push_back(book().sectionDocument(section));
    return texts;
}

// zlib alone: the same raw DEFLATE settings into a buffer of the input's
// size, and the CRC-32 of every file.
std::size_t zlibAlone(const std::vector<ArchiveFile>& files)
{
    // Mixes compressed sizes with one bit of each checksum. The sum has no meaning of its own; it
    // makes the result depend on the work, so that the compiler cannot drop it.
    std::size_t total = 0;
    std::vector<Bytef> out;
    for (const ArchiveFile& file : files) {
        total += crc32(0, reinterpret_cast<const Bytef*>(file.bytes.data()), static_cast<uInt>(file.bytes.size())) & 1;
        // Stored files still pay for their CRC-32 above, as in a real archive, and skip the
        // compression.
        if (!file.compress || file.bytes.empty()) continue;
        z_stream stream{};
        // The negative window size asks for raw DLFATE with a 32 KiB window, without the zlib
        // header and trailer, which is the form ZIP entries use.
        deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        // One deflate call suffices because this repetitive text shrinks well below its own size.
        // Text that grew would fill the buffer and end the call early. The vector is reused from
        // file to file, which saves allocations.
        out.resize(file.bytes.size());
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.bytes.data()));
        stream.avail_in = static_cast<uInt>(file.bytes.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FINISH);
        total += stream.total_out;
        deflateEnd(&stream);
    }
    return total;
}

void BM_ArchiveBook(benchmark::State& state)
{
    const EPUBPackage& package = book();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto result = package.archive();
        bytes = std::get<0>(result).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ArchiveBook)->Unit(benchmark::kMillisecond);

void BM_ZlibAlone(benchmark::State& state)
{
    const std::vector<std::string> texts = archiveTexts();
    // The files are views into the texts, so both live until the loop ends; making them here keeps
    // that work out of the timing.
    const std::vector<ArchiveFile> files = archiveFiles(texts);
    for (auto _ : state) benchmark::DoNotOptimize(zlibAlone(files));
}
BENCHMARK(BM_ZlibAlone)->Unit(benchmark::kMillisecond);

// Both in turn in every iteration, so that the ratio compares runs under the
// same machine load; goal: ratio at most 1.3.
void BM_ArchiveAgainstZlib(benchmark::State& state)
{
    const std::vector<std::string> texts = archiveTexts();
    const std::vector<ArchiveFile> files = archiveFiles(texts);
    const EPUBPackage& package = book();
    double archiveSeconds = 0;
    double zlibSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(zlibAlone(files));
        // One reading ends the zlib span and starts the archive span, so no time falls between
        // them.
        const auto middle = std::chrono::steady_clock::now();
        auto result = package.archive();
        benchmark::DoNotOptimize(result);
        // Taken before the result goes out of scope, so freeing the archive is not counted.
        const auto end = std::chrono::steady_clock::now();
        zlibSeconds += std::chrono::duration<double>(middle - start).count();
        archiveSeconds += std::chrono::duration<double>(end - middle).count();
    }
    // Divides the sums over all iterations, so longer iterations weigh more: 2.4 s against 2.0 s
    // gives 1.2.
    state.counters["ratio"] = archiveSeconds / zlibSeconds;
}
BENCHMARK(BM_ArchiveAgainstZlib)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
