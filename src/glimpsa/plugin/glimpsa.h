/* The preview plug-in's interface: a C ABI so that a host needs nothing of
 * the plug-in's C++ build. Every call is versioned by GLIMPSA_ABI_VERSION; a
 * host refuses a plug-in whose glimpsa_abi_version() differs. Strings are
 * UTF-8; what the plug-in returns is freed with the plug-in's own functions. */
#ifndef GLIMPSA_H
#define GLIMPSA_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GLIMPSA_ABI_VERSION 1u

#if defined(GLIMPSA_BUILDING)
#define GLIMPSA_EXPORT __attribute__((visibility("default")))
#else
#define GLIMPSA_EXPORT
#endif

typedef struct _GtkWidget GtkWidget;

/* What the host tells the plug-in. Every field may be zero. */
typedef struct GlimpsaEnvironment {
    /* The shared settings domain (the key file's AppGroup); NULL: no suite,
     * every setting at its default. */
    const char* app_group;
    /* For the automatic appearance: nonzero when the desktop prefers dark.
     * Called on the thread that made the request. NULL: the desktop's
     * settings portal is asked. */
    int (*prefers_dark)(void* user_data);
    void* user_data;
} GlimpsaEnvironment;

typedef struct GlimpsaAttachment {
    const char* identifier; /* "md-asset-N", referenced as "cid:md-asset-N" */
    const unsigned char* data;
    size_t size;
    const char* content_type; /* a MIME type */
} GlimpsaAttachment;

typedef struct GlimpsaReply {
    const char* html; /* UTF-8, not terminated inside: use html_size */
    size_t html_size;
    const GlimpsaAttachment* attachments;
    size_t attachment_count;
    int width;  /* 900 */
    int height; /* 900 */
} GlimpsaReply;

/* The interface version this plug-in implements. */
GLIMPSA_EXPORT unsigned glimpsa_abi_version(void);

/* The data reply for the Markdown file at `path`: NULL on failure, with a
 * message in *error (free it with glimpsa_string_free) when error is not
 * NULL. Any thread, several at once; needs no display. */
GLIMPSA_EXPORT GlimpsaReply* glimpsa_provide_reply(const char* path, const GlimpsaEnvironment* environment,
                                                   char** error);
GLIMPSA_EXPORT void glimpsa_reply_free(GlimpsaReply* reply);
GLIMPSA_EXPORT void glimpsa_string_free(char* text);

/* The view preview: a widget (floating reference, as GTK constructors give)
 * with the page and its Copy button. GTK's main thread only. */
GLIMPSA_EXPORT GtkWidget* glimpsa_controller_new(const GlimpsaEnvironment* environment);

/* Reads the file and starts loading its page into the controller's view;
 * `done` runs once, on the main thread, before this returns: with NULL when
 * the load has started, else with the reading error. */
GLIMPSA_EXPORT void glimpsa_controller_prepare(GtkWidget* controller, const char* path,
                                               void (*done)(const char* error, void* user_data), void* user_data);

#ifdef __cplusplus
}
#endif

#endif
