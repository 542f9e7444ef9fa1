# Half the time of compiling a file goes into the standard library's and GoogleTest's headers, so they are compiled once.
# The fuzz preset, which lint uses too, does without them and so notices a missing #include.
if(ZV_FUZZ)
    set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
else()
    # ccache needs the first. With the second, a target whose options differ merely compiles the headers itself.
    add_compile_options(-fpch-preprocess -Wno-error=invalid-pch)
endif()

set(common_headers
    <algorithm> <array> <atomic> <chrono> <condition_variable> <deque> <functional> <map>
    <memory> <mutex> <optional> <span> <string> <thread> <vector>)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/Empty.cpp CONTENT "")

add_library(precompiled_std STATIC EXCLUDE_FROM_ALL ${PROJECT_BINARY_DIR}/Empty.cpp)
target_precompile_headers(precompiled_std PRIVATE ${common_headers})

# An executable with the tests' options, since a precompiled header serves only files that are compiled alike.
if(ZV_BUILD_TESTS)
    find_package(GTest REQUIRED)
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/EmptyMain.cpp CONTENT "int main() {}")
    add_executable(precompiled_gtest EXCLUDE_FROM_ALL ${PROJECT_BINARY_DIR}/EmptyMain.cpp)
    target_compile_options(precompiled_gtest PRIVATE -O0)
    target_link_libraries(precompiled_gtest PRIVATE GTest::gmock)
    target_precompile_headers(precompiled_gtest PRIVATE ${common_headers} <gmock/gmock.h>)
endif()
