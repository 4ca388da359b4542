/*
 * Turns a document error into user text: fixed sentences for a bad format or refused write, the
 * file error's own message for a failed read.
 */
#include "app/core/MarkdownDocumentError.h"

namespace sorvane::app {

std::string MarkdownDocumentError::message() const {
    switch (kind) {
    case Kind::corruptFile:
        return "The file couldn’t be opened because it isn’t in the correct format.";
    case Kind::writeNoPermission:
        return "You don’t have permission to save the file.";
    case Kind::readFailed:
        break;
    }
    return cause.message;
}

}  // namespace sorvane::app
