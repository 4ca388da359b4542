#include "workspace/library/discovery/detail/NoteAnalysis.h"

#include "workspace/library/discovery/detail/URLReference.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <unordered_map>

namespace sorvane::workspace::detail {
namespace {

// Ids sort by the code points of their canonical (NFC) form, so an id
// written decomposed (as some file systems hand names out) sorts with its
// composed twin. UTF-8 bytes compare in code point order.
std::string canonicalKey(const std::string& id)
{
    if (std::all_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return id;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !nfc) return id;
    const icu::UnicodeString normal =
        nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(id.data(), static_cast<int32_t>(id.size()))), status);
    if (U_FAILURE(status)) return id;
    std::string key;
    normal.toUTF8String(key);
    return key;
}

bool isLocalDestination(const std::string& destination)
{
    return !destination.starts_with('#') && !destination.starts_with("//") && !isURLWithScheme(destination);
}

}  // namespace

void buildLinkGraph(LibraryDiscovery& discovery, const LinkIndex& index, const std::stop_token& stop)
{
    // Incoming lists are gathered by hash and moved into the ordered map
    // once at the end.
    std::unordered_map<std::string, std::vector<ResolvedNoteLink>, TransparentStringHash, std::equal_to<>> incoming;
    bool idsCanonical = true;
    for (const auto& [id, note] : discovery.notes) {
        if (stop.stop_requested()) break;
        std::vector<ResolvedNoteLink>* outgoing = nullptr;
        for (const auto& link : note.links) {
            if (!isLocalDestination(link.destination)) continue;
            ResolvedNoteLink resolved{id, LibraryDiscovery::resolveLink(link.destination, id, link.wiki, index), link};
            // A note's links to itself are outgoing only.
            if (resolved.targetID && *resolved.targetID != id) {
                auto target = incoming.find(std::string_view(*resolved.targetID));
                if (target == incoming.end()) target = incoming.try_emplace(*resolved.targetID).first;
                target->second.push_back(resolved);
            }
            if (!outgoing) {
                // Notes come in the order of their ids.
                outgoing = &discovery.outgoing.emplace_hint(discovery.outgoing.end(), id, std::vector<ResolvedNoteLink>())
                                ->second;
                outgoing->reserve(note.links.size());
            }
            outgoing->push_back(std::move(resolved));
        }
        if (idsCanonical && canonicalKey(id) != id) idsCanonical = false;
    }

    std::vector<decltype(incoming)::node_type> lists;
    lists.reserve(incoming.size());
    while (!incoming.empty()) lists.push_back(incoming.extract(incoming.begin()));
    std::sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) { return a.key() < b.key(); });
    for (auto& list : lists) {
        discovery.incoming.emplace_hint(discovery.incoming.end(), std::move(list.key()), std::move(list.mapped()));
    }

    if (idsCanonical) {
        // Notes were visited in the byte order of their ids and each note's
        // links come by line, so every list is in order already.
        return;
    }
    std::unordered_map<std::string, std::string> keys;
    const auto keyOf = [&](const std::string& id) -> const std::string& {
        auto found = keys.find(id);
        if (found == keys.end()) found = keys.emplace(id, canonicalKey(id)).first;
        return found->second;
    };
    for (auto& [target, links] : discovery.incoming) {
        std::stable_sort(links.begin(), links.end(), [&](const ResolvedNoteLink& a, const ResolvedNoteLink& b) {
            if (a.sourceID != b.sourceID) return keyOf(a.sourceID) < keyOf(b.sourceID);
            return a.link.line < b.link.line;
        });
    }
}

}  // namespace sorvane::workspace::detail
