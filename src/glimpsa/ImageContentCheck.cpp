#include "glimpsa/InlineLocalAssets.h"

#include "glimpsa/detail/ContentTypes.h"
#include "platform/filetypes/FileTypes.h"

#include <avif/avif.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libxml/parser.h>
#include <webp/decode.h>

#include <algorithm>
#include <memory>

namespace sorvane::glimpsa::InlineLocalAssets {
namespace {

struct RootSearch {
    xmlParserCtxtPtr context = nullptr;
    std::optional<std::string> rootName;
};

void onStartElement(void* userData, const xmlChar* localName, const xmlChar* prefix, const xmlChar*, int,
                    const xmlChar**, int, int, const xmlChar**)
{
    auto* search = static_cast<RootSearch*>(userData);
    if (search->rootName) return;
    std::string name;
    if (prefix) name = std::string(reinterpret_cast<const char*>(prefix)) + ":";
    name += reinterpret_cast<const char*>(localName);
    search->rootName = std::move(name);
    xmlStopParser(search->context);
}

struct ContextDeleter {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

struct LoaderDeleter {
    void operator()(GdkPixbufLoader* loader) const { g_object_unref(loader); }
};

// GdkPixbuf has no WebP or AVIF loader unless separate ones are installed,
// while the web view shows both itself; their own libraries read the
// headers (of a still or an animated picture) for a size, as the loader
// check below does, without decoding any pixels.
bool isWebPPicture(std::string_view data)
{
    if (data.size() < 12 || data.substr(0, 4) != "RIFF" || data.substr(8, 4) != "WEBP") return false;
    int width = 0;
    int height = 0;
    return WebPGetInfo(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), &width, &height) != 0 &&
           width > 0 && height > 0;
}

struct AVIFDecoderDeleter {
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};

bool isAVIFPicture(std::string_view data)
{
    const avifROData bytes{reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
    if (!avifPeekCompatibleFileType(&bytes)) return false;
    std::unique_ptr<avifDecoder, AVIFDecoderDeleter> decoder(avifDecoderCreate());
    if (!decoder || avifDecoderSetIOMemory(decoder.get(), bytes.data, bytes.size) != AVIF_RESULT_OK) return false;
    return avifDecoderParse(decoder.get()) == AVIF_RESULT_OK && decoder->imageCount > 0 && decoder->image &&
           decoder->image->width > 0 && decoder->image->height > 0;
}

}  // namespace

bool isSVGDocument(std::string_view data)
{
    if (data.empty()) return false;
    xmlInitParser();
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = onStartElement;
    RootSearch search;
    // The first bytes go in with the context so that the parser can tell the
    // encoding from them.
    const int head = static_cast<int>(std::min<std::size_t>(data.size(), 4));
    std::unique_ptr<xmlParserCtxt, ContextDeleter> context(
        xmlCreatePushParserCtxt(&handler, &search, data.data(), head, nullptr));
    if (!context) return false;
    search.context = context.get();
    // Untrusted bytes: no network, no external DTD, no entity substitution,
    // no messages on standard error.
    xmlCtxtUseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!search.rootName) {
        const std::string_view rest = data.substr(static_cast<std::size_t>(head));
        constexpr std::size_t kChunk = 1 << 16;
        std::size_t at = 0;
        do {
            const std::size_t length = std::min(kChunk, rest.size() - at);
            const bool last = at + length >= rest.size();
            const int status = xmlParseChunk(context.get(), rest.data() + at, static_cast<int>(length), last ? 1 : 0);
            at += length;
            if (search.rootName || status != 0 || last) break;
        } while (true);
    }
    const auto& name = search.rootName;
    return name && (*name == "svg" || (name->size() > 4 && name->ends_with(":svg")));
}

bool isDisplayableImage(std::string_view data, const std::filesystem::path& file)
{
    if (const auto type = detail::contentTypeForExtension(platform::lowercasedPathExtension(file.filename().string())))
        if (detail::isSVGType(*type)) return isSVGDocument(data);
    if (data.empty()) return false;
    if (isWebPPicture(data) || isAVIFPicture(data)) return true;
    std::unique_ptr<GdkPixbufLoader, LoaderDeleter> loader(gdk_pixbuf_loader_new());
    // The picture counts once its header gives it a size: decoding all its
    // pixels could take gigabytes for a file of a few hundred kilobytes.
    bool sized = false;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* self, int width, int height,
                                                                   gpointer found) {
                         if (width > 0 && height > 0) *static_cast<bool*>(found) = true;
                         // A zero size tells the decoder to stop before it
                         // allocates the pixels.
                         gdk_pixbuf_loader_set_size(self, 0, 0);
                     }),
                     &sized);
    GError* error = nullptr;
    bool accepted = true;
    constexpr std::size_t kChunk = 4096;
    for (std::size_t at = 0; at < data.size() && accepted && !sized; at += kChunk) {
        const std::size_t length = std::min(kChunk, data.size() - at);
        accepted = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(data.data() + at), length,
                                           &error);
        if (error) g_clear_error(&error);
    }
    const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
    if (error) g_clear_error(&error);
    // Once sized, the decoder reports the stop it was asked for as an error.
    if (sized) return gdk_pixbuf_loader_get_format(loader.get()) != nullptr;
    return accepted && closed && gdk_pixbuf_loader_get_format(loader.get()) && gdk_pixbuf_loader_get_pixbuf(loader.get());
}

}  // namespace sorvane::glimpsa::InlineLocalAssets
