/*
 * Builds a preview as plain data for a C host. The request is turned into C++ values, the page is
 * produced, and the result is kept in one owner object whose C view points into it. The host gets
 * only that view and must return it to the matching free function. No state is kept between calls.
 */
#include "glimpsa/plugin/glimpsa.h"

#include "glimpsa/PreviewReply.h"
#include "glimpsa/plugin/PluginEnvironment.h"

#include <glib.h>

#include <memory>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace {

// The reply and everything its C view points into, in one allocation that
// glimpsa_reply_free releases.
struct OwnedReply {
    GlimpsaReply view{};
    sorvane::glimpsa::PreviewReply reply;
    std::vector<GlimpsaAttachment> attachments;
};

void setError(char** error, const std::string& message)
{
    // Allocated with GLib because glimpsa_string_free releases it with g_free.
    if (error) *error = g_strdup(message.c_str());
}

}  // namespace

extern "C" {

unsigned glimpsa_abi_version(void)
{
    return GLIMPSA_ABI_VERSION;
}

GlimpsaReply* glimpsa_provide_reply(const char* path, const GlimpsaEnvironment* environment, char** error)
{
    // Cleared first, so a caller never reads an old pointer after a success.
    if (error) *error = nullptr;
    if (!path) {
        setError(error, "No file was given to preview.");
        return nullptr;
    }
    try {
        const auto plugin = sorvane::glimpsa::PluginEnvironment::from(environment);
        auto reply = sorvane::glimpsa::providePreview(path, plugin.suite.get(), plugin.systemPrefersDark);
        if (!reply) {
            setError(error, reply.error().message);
            return nullptr;
        }
        auto owned = std::make_unique<OwnedReply>();
        // The move must come before any pointer is taken, since moving a short string can change
        // where its characters live.
        owned->reply = std::move(reply.value());
        for (const auto& attachment : owned->reply.attachments)
            owned->attachments.push_back(GlimpsaAttachment{
                attachment.identifier.c_str(), reinterpret_cast<const unsigned char*>(attachment.data.data()),
                attachment.data.size(), attachment.contentType.c_str()});
        // Filled last: the attachment array can move while it grows, so its address is final only
        // after the loop.
        owned->view = GlimpsaReply{owned->reply.html.data(), owned->reply.html.size(), owned->attachments.data(),
                                   owned->attachments.size(), owned->reply.width, owned->reply.height};
        // view is the first member, so the pointer handed out is the owner's.
        return &owned.release()->view;
    } catch (const std::bad_alloc&) {
        setError(error, "Not enough memory to preview the file.");
        return nullptr;
    } catch (const std::exception& failure) {
        // Nothing may unwind into the host's C frames.
        setError(error, std::string("The preview failed: ") + failure.what());
        return nullptr;
    }
}

void glimpsa_reply_free(GlimpsaReply* reply)
{
    // Valid only for pointers from glimpsa_provide_reply; null does nothing.
    delete reinterpret_cast<OwnedReply*>(reply);
}

void glimpsa_string_free(char* text)
{
    g_free(text);
}

}  // extern "C"
