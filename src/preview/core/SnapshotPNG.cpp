/*
 * Turns an RGBA picture and a description into PNG bytes in memory, and reads such a file back in
 * two stages. The reader takes the header and text first, hands the description to the caller's
 * callback, and decodes pixels only when that callback accepts it. Both directions share one way
 * of failing: failSilently jumps to the setjmp branch of the running function, which destroys the
 * libpng structs and returns nothing.
 */
#include "preview/core/detail/SnapshotPNG.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace sorvane::preview::detail {
namespace {

// libpng reports errors by longjmp to the setjmp of the calling function, so
// the functions that call setjmp keep every object with a destructor alive
// across the whole libpng section (nothing is skipped when the jump lands).

// Pictures of a window: GTK textures stop at 16,384 pixels a side, and a
// damaged cache file must not make us allocate gigabytes.
constexpr png_uint_32 kMaximumSide = 16384;
constexpr std::uint64_t kMaximumPixels = std::uint64_t(64) << 20;

// libpng calls this for each piece of output. The io pointer is the string given to
// png_set_write_fn, which must outlive the writing.
void appendToString(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) {}

// Errors and warnings go nowhere (the cache writes no log); an error still
// ends the libpng call by jumping back to its setjmp.
void ignoreWarning(png_structp, png_const_charp) {}
// The value 1 makes setjmp return non-zero and so selects the cleanup branch. libpng requires that
// an error handler does not return.
[[noreturn]] void failSilently(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::optional<std::string> encodeSnapshotPNG(const SnapshotPicture& picture, std::string_view description) {
    // A well-formed picture holds exactly width × height × 4 bytes, so the row pointers built
    // below stay inside its buffer.
    if (!picture.isWellFormed() || picture.pixelWidth > kMaximumSide || picture.pixelHeight > kMaximumSide)
        return std::nullopt;
    std::string out;
    // png_text takes non-const, null-terminated strings, which a string_view does not promise, so
    // key and text are copied into strings.
    std::string keyword = "Description";
    std::string text(description);
    std::vector<png_bytep> rows(static_cast<std::size_t>(picture.pixelHeight));
    const std::size_t stride = static_cast<std::size_t>(picture.pixelWidth) * 4;
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<png_bytep>(picture.pixels.data() + y * stride);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failSilently, ignoreWarning);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 when first reached and 1 after a later libpng error, so this branch handles
    // both a missing info struct and a failure in the calls below.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(png, &out, appendToString, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.pixelWidth), static_cast<png_uint_32>(picture.pixelHeight),
                 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_text chunk{};
    chunk.compression = PNG_TEXT_COMPRESSION_NONE;
    chunk.key = keyword.data();
    chunk.text = text.data();
    chunk.text_length = text.size();
    // Text set before png_write_info lands ahead of the image data, where readSnapshotPNG can find
    // it without decoding pixels.
    png_set_text(png, info, &chunk, 1);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::optional<SnapshotPNGContents> readSnapshotPNG(const std::filesystem::path& path,
                                                   const std::function<bool(const std::string&)>& decodePixels) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rbe"));
    if (!file) return std::nullopt;
    png_byte signature[8];
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0)
        return std::nullopt;

    SnapshotPNGContents contents;
    std::vector<png_byte> pixels;
    std::vector<png_bytep> rows;
    bool decoded = false;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failSilently, ignoreWarning);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    png_init_io(png, file.get());
    // The signature check already consumed eight bytes of the file; without this call libpng would
    // look for the signature again and fail.
    png_set_sig_bytes(png, sizeof signature);
    png_set_user_limits(png, kMaximumSide, kMaximumSide);
    png_read_info(png, info);
    // The side limits alone would still admit 16,384 × 16,384 pixels. This allows 67,108,864 in
    // total, so 8192 × 8192 just passes, and the RGBA buffer stays within 256 MiB.
    if (std::uint64_t(png_get_image_width(png, info)) * png_get_image_height(png, info) > kMaximumPixels)
        png_error(png, "picture too large");

    png_textp texts = nullptr;
    int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(texts[i].key, "Description") == 0) {
            // libpng reports the length of iTXt chunks in itxt_length and that of tEXt and zTXt
            // chunks in text_length, leaving the other field at zero.
            std::size_t length = texts[i].compression == PNG_ITXT_COMPRESSION_NONE ||
                                         texts[i].compression == PNG_ITXT_COMPRESSION_zTXt
                                     ? texts[i].itxt_length
                                     : texts[i].text_length;
            contents.description.emplace(texts[i].text, length);
            break;
        }
    }

    // Without a description, without a callback or when the callback refuses, the result has no
    // picture but still carries any description found.
    if (contents.description && decodePixels && decodePixels(*contents.description)) {
        // Whatever the stored form, hand out 8-bit RGBA.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        // Adds an opaque alpha byte where the image has no alpha, which brings RGB rows to the
        // four bytes per pixel that the stride assumes.
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        // Must follow the transformations: only then does png_get_rowbytes describe the converted
        // rows, 400 bytes instead of 300 for an 8-bit RGB image 100 pixels wide.
        png_read_update_info(png, info);
        const png_uint_32 width = png_get_image_width(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        const std::size_t stride = static_cast<std::size_t>(width) * 4;
        if (png_get_rowbytes(png, info) != stride) png_error(png, "unexpected row size");
        pixels.resize(stride * height);
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * stride;
        png_read_image(png, rows.data());
        // Reads the chunks after the pixels too; an error there fails the whole read, description
        // included.
        png_read_end(png, nullptr);
        contents.picture = SnapshotPicture{width, height, {}};
        decoded = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (decoded) contents.picture->pixels = std::move(pixels);
    return contents;
}

}  // namespace sorvane::preview::detail
