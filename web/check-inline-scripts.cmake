# cmake [-DSCRIPT=library.js] [-DBUNDLE=bundle.js] -P check-inline-scripts.cmake
# The editor page inlines both scripts raw into <script> elements, so a
# "<script" or "</script" in any case would end or open an element early.
# The bundle must also not compile or load code at run time (the page allows
# inline scripts only).
set(SELF_CONTAINED ${BUNDLE})
foreach(file ${SCRIPT} ${BUNDLE})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "inline script check: ${file} is missing")
  endif()
  file(READ ${file} text)
  string(TOLOWER "${text}" lower)
  foreach(tag "<script" "</script")
    string(FIND "${lower}" "${tag}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "inline script check: ${file} holds \"${tag}\" at byte ${at}")
    endif()
  endforeach()
  list(FIND SELF_CONTAINED ${file} self_contained)
  if(NOT self_contained EQUAL -1)
    foreach(pattern "eval(" "new Function" "import(" "new Worker")
      string(FIND "${text}" "${pattern}" at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "inline script check: ${file} holds \"${pattern}\" at byte ${at}")
      endif()
    endforeach()
  endif()
endforeach()
