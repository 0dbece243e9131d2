# Shared build settings and helpers.

set(LUMORA_WARNINGS -Wall -Wextra -Werror)
# g++ 12 reports -Wrestrict inside libstdc++'s string code at -O3 (GCC bug 105329 and
# relatives: std::string replace/insert seen through inlining), never in ours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND LUMORA_WARNINGS -Wno-restrict)
endif()
if(LUMORA_BUILD_FUZZ)
  # Coverage instrumentation in every library, so fuzz targets are guided through them.
  # clang 14 cannot emit coroutines under coverage with the function-type check
  # ("Cannot represent a difference across sections"), so that one check is off.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function)
  add_link_options(-fsanitize=address,undefined)
endif()
if(LUMORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(LUMORA_TSAN)
  if(LUMORA_SANITIZE)
    message(FATAL_ERROR "LUMORA_TSAN and LUMORA_SANITIZE cannot be combined")
  endif()
  # g++ warns that standalone fences (used by asio's handler invocation) are invisible to
  # the sanitizer; the handlers' own synchronisation is what the run checks.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
  add_link_options(-fsanitize=thread)
endif()

# lumora_subsystem(<folder> [DEPS targets...])
# One static library per subsystem folder: every .cpp/.c below the folder is part of it.
# Includes are rooted at the source tree ("platform/scene/Engine.h").
function(lumora_subsystem folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(target lumora_${folder})
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${target} PRIVATE ${LUMORA_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()
