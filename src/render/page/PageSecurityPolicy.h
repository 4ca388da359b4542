#pragma once

#include <string>
#include <string_view>

namespace sorvane::render::MarkdownHTML {

// ---- What a preview page may load and run ---------------------------------
//
// The article is sanitised before it reaches the page; the policy is the
// second wall behind that: only the builder's own script elements (which
// carry the page's nonce) and the page libraries of the md-asset scheme run,
// images and media come from md-asset, data: or the web, nothing is
// submitted, framed or fetched otherwise.

/// A fresh random nonce for one page: 32 hex digits. Any thread.
std::string makePageNonce();

/// The Content-Security-Policy meta element of a page with `nonce`.
std::string contentSecurityPolicyElement(std::string_view nonce);

/// `html` (builder text, never article content) with every "<script>" start
/// tag carrying `nonce`.
std::string withScriptNonce(std::string_view html, std::string_view nonce);

}  // namespace sorvane::render::MarkdownHTML
