# Project-wide compile settings and the helpers every folder uses.

add_library(sorvane_options INTERFACE)
target_compile_options(sorvane_options INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
target_compile_definitions(sorvane_options INTERFACE ASIO_NO_DEPRECATED)

if(SORVANE_SANITIZE STREQUAL "address")
  target_compile_options(sorvane_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(sorvane_options INTERFACE -fsanitize=address,undefined)
elseif(SORVANE_SANITIZE STREQUAL "thread")
  target_compile_options(sorvane_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(sorvane_options INTERFACE -fsanitize=thread)
elseif(NOT SORVANE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "SORVANE_SANITIZE must be empty, address or thread")
endif()

# Sanitizer builds keep line tables only, compressed: enough for the file and
# line of every frame in a report, at a fraction of the disk full debug
# information takes across a few hundred test programs.
# They link with lld: with section garbage collection over every function's
# and global's own section (below), the default linker needs over 6 GiB and
# half a minute for the largest program, lld about half the memory and a few
# seconds. (This lld packs relative relocations without the mark the C
# library asks for, so they stay unpacked.)
if(NOT SORVANE_SANITIZE STREQUAL "")
  target_compile_options(sorvane_options INTERFACE -g1 -gz)
  target_link_options(sorvane_options INTERFACE -gz -fuse-ld=lld)
endif()

# Instrumented globals cost the most: ASan's table of them holds every global
# of a file, UBSan's per-check records among them, so no record of an inline
# function's discarded copy can be dropped at link time, and each test program
# carried the checks of every copy (over 600 MB for the largest). Without the
# global instrumentation, section garbage collection drops them, and the
# address build takes well under half the disk. Heap, stack and use-after-free
# checks are unchanged; overruns of global arrays go unseen.
if(SORVANE_SANITIZE STREQUAL "address")
  target_compile_options(sorvane_options INTERFACE --param=asan-globals=0 -ffunction-sections -fdata-sections)
  target_link_options(sorvane_options INTERFACE -Wl,--gc-sections)
endif()

# sorvane_library(NAME SOURCES ... [DEPENDS ...] [PRIVATE_DEPENDS ...])
# One static library per source folder; headers are included as "folder/File.h"
# relative to src/.
function(sorvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC sorvane_options ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
endfunction()

# sorvane_test(NAME SOURCES ... DEPENDS ... [BUILD_DEPENDS targets...] [GUI [WINDOW_MANAGER]] [KEYRING] [TSAN]
#              [OWN_MAIN] [LABELS ...] [TIMEOUT s])
# BUILD_DEPENDS names targets (programs the test starts) built before the test.
# A GoogleTest program registered with CTest. GUI tests get a private X server
# and session bus each; KEYRING tests a session bus with a fresh, unlocked
# keyring serving the Secret Service, under a fresh HOME. WINDOW_MANAGER runs
# openbox in a GUI test's X server, for tests of window states it manages. Under the thread
# sanitizer only TSAN tests are built.
function(sorvane_test name)
  cmake_parse_arguments(ARG "GUI;WINDOW_MANAGER;KEYRING;TSAN;OWN_MAIN" "TIMEOUT" "SOURCES;DEPENDS;LABELS;BUILD_DEPENDS" ${ARGN})
  if(SORVANE_SANITIZE STREQUAL "thread" AND NOT ARG_TSAN)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE sorvane_options sorvane_test_support ${ARG_DEPENDS} GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  # Tests read the page libraries from the build tree's resource folder.
  add_dependencies(${name} sorvane_vendor ${ARG_BUILD_DEPENDS})
  set(labels ${ARG_LABELS})
  if(ARG_GUI)
    list(APPEND labels gui)
    add_test(NAME ${name} COMMAND ${SORVANE_GUI_WRAPPER} $<TARGET_FILE:${name}>)
  elseif(ARG_KEYRING)
    list(APPEND labels keyring)
    add_test(NAME ${name} COMMAND ${SORVANE_KEYRING_WRAPPER} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(ARG_TSAN)
    list(APPEND labels tsan)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${labels}"
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "SORVANE_RESOURCE_DIR=${SORVANE_BUILD_RESOURCE_DIR};SORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};SORVANE_BINARY_DIR=${PROJECT_BINARY_DIR};LC_ALL=C.UTF-8")
  if(ARG_WINDOW_MANAGER)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "SORVANE_TEST_WINDOW_MANAGER=1")
  endif()
endfunction()

# sorvane_scaled_gui_test(NAME OF TEST FILTER gtest-filter [TIMEOUT s])
# Runs the cases FILTER names of the GUI test program TEST again on a screen
# drawn at twice the size (2560x1600 pixels, a 1280x800 desktop), with TEST's
# environment. Nothing when TEST is not built.
function(sorvane_scaled_gui_test name)
  cmake_parse_arguments(ARG "" "OF;FILTER;TIMEOUT" "" ${ARGN})
  if(NOT TARGET ${ARG_OF})
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${SORVANE_GUI_WRAPPER} $<TARGET_FILE:${ARG_OF}> --gtest_filter=${ARG_FILTER})
  get_test_property(${ARG_OF} ENVIRONMENT environment)
  set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${environment};GDK_SCALE=2;SORVANE_TEST_SCREEN=2560x1600x24")
endfunction()

# sorvane_benchmark(NAME SOURCES ... DEPENDS ...)
function(sorvane_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE sorvane_options ${ARG_DEPENDS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE SORVANE_RESOURCE_DIR_FOR_BENCH="${SORVANE_BUILD_RESOURCE_DIR}")
endfunction()

# sorvane_exempt_from_vptr_check(TARGET)
# In the sanitizer build, compiles every source of TARGET without UBSan's vptr
# check. JavaScriptCore drops the last references to objects the web views
# keep in shared_ptrs while it tears down, and the release then runs through
# the libstdc++ template instances of whichever object file the linker kept:
# the check there sees a type without RTTI and aborts the program. Only a
# whole target is safe, since any of its files may supply those instances.
# (Source options come after the sanitizer flags of sorvane_options, so they win.)
function(sorvane_exempt_from_vptr_check target)
  if(NOT SORVANE_SANITIZE STREQUAL "address")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
endfunction()
