set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# The modules end up in one shared library that exports the facade alone.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# Designated initialisers leave fields at their defaults on purpose.
add_compile_options(-Wall -Wextra -Werror -Wno-missing-field-initializers)

# __FILE__ in a log line is a path inside the tree, not one of the machine that built the kit. The compiler cache hands
# the compiler each source by its path from the build folder, so that form is mapped too.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
file(RELATIVE_PATH source_from_build ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
if(source_from_build)
    string(REGEX REPLACE "([^/])$" "\\1/" source_from_build ${source_from_build})
    add_compile_options(-fmacro-prefix-map=${source_from_build}=)
endif()

if(ZV_SANITIZE)
    add_compile_options(-fsanitize=${ZV_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=${ZV_SANITIZE})
endif()

if(ZV_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# g++ 12 reports overlaps and overflows inside std::string and std::vector that are not there (GCC bugs 105329, 107852).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
    # Under a sanitizer it also sees uninitialised values inside <regex> (GCC bug 105562).
    if(ZV_SANITIZE)
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
endif()
