# cmake -DNODE_MODULES=... -DOUT=.../Vendor -P vendor.cmake
# Lays out the page libraries under the names the renderer looks up.
file(REMOVE_RECURSE ${OUT})

function(vendor_copy from to)
  if(NOT EXISTS ${NODE_MODULES}/${from})
    message(FATAL_ERROR "vendor: ${NODE_MODULES}/${from} is missing")
  endif()
  get_filename_component(dir ${OUT}/${to} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(COPY_FILE ${NODE_MODULES}/${from} ${OUT}/${to})
endfunction()

vendor_copy(@highlightjs/cdn-assets/highlight.min.js Highlight/highlight.min.js)
vendor_copy(@highlightjs/cdn-assets/LICENSE Highlight/LICENSE)
vendor_copy(katex/dist/katex.min.js KaTeX/katex.min.js)
vendor_copy(katex/dist/contrib/copy-tex.min.js KaTeX/copy-tex.min.js)
vendor_copy(katex/LICENSE KaTeX/LICENSE)
vendor_copy(mermaid/dist/mermaid.min.js Mermaid/mermaid.min.js)
vendor_copy(mermaid/LICENSE Mermaid/LICENSE)
vendor_copy(dompurify/dist/purify.min.js DOMPurify/purify.min.js)
vendor_copy(dompurify/LICENSE DOMPurify/LICENSE)
vendor_copy(morphdom/dist/morphdom-umd.min.js Morphdom/morphdom.min.js)
vendor_copy(morphdom/LICENSE Morphdom/LICENSE)

# The KaTeX stylesheet is embedded into pages whose base is the document's
# folder, so its relative font URLs would miss; point them at the page-library
# path of the asset scheme instead, and ship the WOFF2 fonts it names first.
file(READ ${NODE_MODULES}/katex/dist/katex.min.css css)
string(REPLACE "url(fonts/" "url(md-asset:///__vendor/fonts/" css "${css}")
file(WRITE ${OUT}/KaTeX/katex.min.css "${css}")
file(GLOB fonts ${NODE_MODULES}/katex/dist/fonts/*.woff2)
file(MAKE_DIRECTORY ${OUT}/KaTeX/fonts)
foreach(font ${fonts})
  get_filename_component(fname ${font} NAME)
  file(COPY_FILE ${font} ${OUT}/KaTeX/fonts/${fname})
endforeach()
