# Helpers shared by every folder's CMakeLists.txt.

# Warnings are errors only where we ask for it (CI, developers): a user's or
# a packager's compiler may warn where ours does not.
option(SR_WERROR "Treat compiler warnings as errors" OFF)
set(SR_WARNINGS -Wall -Wextra -Wshadow -Wno-missing-field-initializers)
# GCC 12 reports overlapping, out-of-bounds, overflowing and overreading copies
# inside the string code of its own library, inlined into ours, where there
# are none: in optimised builds, and more often still through a precompiled
# header.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND SR_WARNINGS -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread)
endif()
if(SR_WERROR)
  list(APPEND SR_WARNINGS -Werror)
endif()

# Unity builds: each target's files are compiled sixteen at a time as one file,
# so that the precompiled header is loaded, and the library templates they
# share are instantiated, once per group rather than once per file (the string
# literals of the JSON header alone instantiate a JSON parser in every file
# that includes it). A file whose file-local helpers share a name with another
# file's of the same target is compiled on its own (sr_compile_alone), as is
# one with flags of its own.
option(SR_UNITY_BUILD "Compile each target's files in groups of sixteen" ON)
set(CMAKE_UNITY_BUILD ${SR_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
# GCC warns of a class in an included file whose fields have file-local types,
# which every .cpp file of a group is.
if(SR_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND SR_WARNINGS -Wno-subobject-linkage)
endif()

# sr_compile_alone(a.cpp b.cpp): keeps these files of the current folder's
# targets out of their unity groups.
function(sr_compile_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Precompiled headers: the library headers nearly every file reaches (JSON
# through Component.h, GoogleTest in every test) are parsed once per build,
# not once per file. One header is shared by all the libraries, one by all the
# programs and one by all the tests, each built in a target of its own with
# the flags they share. With ccache, set CCACHE_SLOPPINESS=pch_defines,time_macros
# for cache hits.
option(SR_PCH "Precompile the library headers every file parses" ON)
set(SR_PCH_HEADERS <nlohmann/json.hpp> <algorithm> <functional> <map> <memory> <optional> <string> <string_view>
                   <unordered_map> <vector>)
if(SR_PCH)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/sr_pch.cpp CONTENT "// The host of a precompiled header.\n")
  foreach(kind IN ITEMS library program test)
    add_library(sr_pch_${kind} OBJECT ${CMAKE_BINARY_DIR}/sr_pch.cpp)
    target_compile_options(sr_pch_${kind} PRIVATE ${SR_WARNINGS})
    target_link_libraries(sr_pch_${kind} PRIVATE nlohmann_json::nlohmann_json)
    target_precompile_headers(sr_pch_${kind} PRIVATE ${SR_PCH_HEADERS})
  endforeach()
  # Programs and tests are position-independent executables (-fPIE), libraries -fPIC.
  foreach(kind IN ITEMS program test)
    set_target_properties(sr_pch_${kind} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(sr_pch_${kind} PRIVATE -fPIE)
  endforeach()
  target_link_libraries(sr_pch_test PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(sr_pch_test PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
endif()

# sr_precompiled(TARGET library|program|test): compiles TARGET with the
# precompiled header of its kind.
function(sr_precompiled target kind)
  if(SR_PCH)
    target_precompile_headers(${target} REUSE_FROM sr_pch_${kind})
  endif()
endfunction()

# Our libraries are shared: every object file is kept, so components that
# register themselves for scene documents from their .cpp files are always
# there. Executables, tests and benchmarks name the libraries they use.
function(sr_link_libraries target scope)
  target_link_libraries(${target} ${scope} ${ARGN})
endfunction()

# sr_library(NAME SOURCES a.cpp b.cpp LIBS dep1 dep2)
# A shared library of our own code; the repository root is the include root.
# It records only the libraries it uses (a package may bring more, as Bullet's
# brings its soft bodies), and its calls to its own functions, virtual slots
# included, are bound when it is linked: both spare the loader work at every
# start. Data stays shared across libraries, so one static is one object.
# Every symbol must be found in the libraries it names: a library that calls
# into one above it (a loop between folders) fails to link. Sanitizer builds
# leave their runtime's symbols to the executable, so they skip that check.
function(sr_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_options(${name} PRIVATE -Wl,--as-needed -Wl,-Bsymbolic-functions)
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${SR_WARNINGS})
  # No NAME_EXPORTS macro: it would differ from the precompiled header's.
  set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  sr_precompiled(${name} library)
  sr_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# sr_tests(NAME SOURCES a_test.cpp LIBS lib1 lib2)
# A GoogleTest executable registered with CTest. Tests run from the build
# folder with SR_ASSETS_DIR pointing at the repository's assets.
function(sr_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_options(${name} PRIVATE -Wl,--no-as-needed)
  target_compile_options(${name} PRIVATE ${SR_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  sr_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  sr_precompiled(${name} test)
  target_compile_definitions(${name} PRIVATE SR_TEST_ASSETS_DIR="${SR_ASSETS_DIR}"
                                             SR_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "SR_ASSETS_DIR=${SR_ASSETS_DIR}"
                                  ENVIRONMENT_MODIFICATION "SDL_AUDIODRIVER=set:dummy")
endfunction()

# sr_bench(NAME SOURCES a_bench.cpp LIBS lib1)
function(sr_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_options(${name} PRIVATE -Wl,--no-as-needed)
  target_compile_options(${name} PRIVATE ${SR_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  sr_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  sr_precompiled(${name} program)
  set_property(GLOBAL APPEND PROPERTY SR_BENCHMARKS ${name})
endfunction()

# sr_executable(NAME SOURCES main.cpp LIBS lib1)
function(sr_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_options(${name} PRIVATE -Wl,--no-as-needed)
  target_compile_options(${name} PRIVATE ${SR_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  sr_link_libraries(${name} PRIVATE ${ARG_LIBS})
  sr_precompiled(${name} program)
endfunction()
