/*
 * Hands out one shared flags object, created with both flags false on first use.
 */
#include "app/launch/DocumentOpenFlags.h"

namespace sorvane::app {

DocumentOpenFlags& documentOpenFlags() {
    static DocumentOpenFlags flags;
    return flags;
}

}  // namespace sorvane::app
