# Helpers shared by every folder's CMakeLists.txt.

set(SR_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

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
endfunction()
