/*
 * Makes the nonce, the policy element that names it and the script tags that carry it. A page must
 * use the same nonce for both, or the browser refuses its inline scripts; style elements need
 * none, since the policy allows inline styles.
 */
#include "render/page/PageSecurityPolicy.h"

#include <array>
#include <random>

namespace sorvane::render::MarkdownHTML {

std::string makePageNonce()
{
    // std::random_device reads the kernel's generator on Linux.
    thread_local std::random_device device;
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string nonce;
    nonce.reserve(32);
    for (int word = 0; word < 4; ++word) {
        std::uint32_t bits = device();
        // Takes the lowest four bits first, so a word of 0x1234abcd adds "dcba4321"; four words
        // make 128 bits.
        for (int digit = 0; digit < 8; ++digit, bits >>= 4) nonce += kHex[bits & 0xF];
    }
    return nonce;
}

std::string contentSecurityPolicyElement(std::string_view nonce)
{
    std::string policy = "default-src 'none'; script-src 'nonce-";
    policy += nonce;
    policy += "' md-asset:; style-src 'unsafe-inline' md-asset:; img-src md-asset: data: blob: https: http:; "
              "media-src md-asset: data: blob: https: http:; font-src md-asset: data:; connect-src 'none'; "
              "form-action 'none'; frame-src 'none'; object-src 'none'; base-uri md-asset:";
    return "<meta http-equiv=\"Content-Security-Policy\" content=\"" + policy + "\">";
}

std::string withScriptNonce(std::string_view html, std::string_view nonce)
{
    // Only this exact lower-case tag matches; a script tag that already has attributes passes
    // through unchanged.
    static constexpr std::string_view kTag = "<script>";
    const std::string tagged = "<script nonce=\"" + std::string(nonce) + "\">";
    std::string out;
    out.reserve(html.size() + 64);
    std::size_t at = 0;
    for (std::size_t found = html.find(kTag); found != std::string_view::npos; found = html.find(kTag, at)) {
        out.append(html.substr(at, found - at));
        out += tagged;
        at = found + kTag.size();
    }
    out.append(html.substr(at));
    return out;
}

}  // namespace sorvane::render::MarkdownHTML
