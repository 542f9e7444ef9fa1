# The kinds of target in this project. Each takes a name, SOURCES, and what it LINKS.

include(cmake/Precompiled.cmake)

# A static library whose headers are included by module path. PRIVATE_LINKS are those that its headers do not show.
function(zv_module name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINKS;PRIVATE_LINKS")
    add_library(${name} STATIC ${arg_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(${name} PUBLIC ${arg_LINKS} PRIVATE ${arg_PRIVATE_LINKS})
    target_precompile_headers(${name} REUSE_FROM precompiled_std)
endfunction()

function(zv_executable name folder)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;LINKS")
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LINKS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${folder})
endfunction()

# A program for people, in bin/. examples/CommandLine.h gives them all one way with their command lines.
function(zv_program name)
    zv_executable(${name} bin ${ARGN})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/examples)
    target_compile_definitions(${name} PRIVATE ZV_VERSION="${PROJECT_VERSION}")
endfunction()

# A GoogleTest program, in tests/. RUNS names the programs that its tests start.
function(zv_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINKS;RUNS")
    zv_executable(${name} tests SOURCES ${arg_SOURCES} LINKS ${arg_LINKS} testsupport GTest::gmock GTest::gtest_main)
    # Optimising test bodies triples the time to compile them and gains nothing.
    target_compile_options(${name} PRIVATE -O0)
    target_precompile_headers(${name} REUSE_FROM precompiled_gtest)
    if(arg_RUNS)
        add_dependencies(${name} ${arg_RUNS})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 180)
endfunction()

# A fuzz target, fuzz/<name>_fuzz. Without libFuzzer it is a test that replays the files in fuzz/cases/<name>/.
function(zv_fuzzer name)
    zv_executable(${name}_fuzz fuzz ${ARGN})
    if(ZV_FUZZ)
        target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    else()
        target_link_libraries(${name}_fuzz PRIVATE fuzzreplay)
        add_test(NAME Fuzz.${name} COMMAND ${name}_fuzz ${PROJECT_SOURCE_DIR}/fuzz/cases/${name})
    endif()
endfunction()

# A benchmark, bench/<name>_bench. RUNS names the programs that it measures.
function(zv_benchmark name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINKS;RUNS")
    zv_executable(${name}_bench bench SOURCES ${arg_SOURCES} LINKS ${arg_LINKS} benchsupport)
    if(arg_RUNS)
        add_dependencies(${name}_bench ${arg_RUNS})
    endif()
endfunction()
