# Build helpers shared by every layer.
#
# orvex_layer(NAME DEPS lower layers...)
#   One static library per layer, made of every .cpp in the layer's folder.
#   The layer's folder is its public include directory, so code of a layer
#   sees its own headers and those of the layers it links, never those above.
#   Every "<module>.msg" catalogue of the layer is listed in the generated
#   "<layer>_messages.inc", which the message check includes.

set(ORVEX_WARNINGS -Wall -Wextra -Wformat=2 -Wno-format-nonliteral
    -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND ORVEX_WARNINGS -Wshadow=local)
else()
  # Character literals as table subscripts ('a') are fine: the tables have
  # 256 entries and literals in tests are plain ASCII.
  list(APPEND ORVEX_WARNINGS -Wshadow-uncaptured-local -Wno-char-subscripts)
endif()

function(orvex_warnings target)
  target_compile_options(${target} PRIVATE ${ORVEX_WARNINGS})
  if(ORVEX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(orvex_layer name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB catalogues CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.msg)
  list(SORT catalogues)
  set(inc "// Generated: every message catalogue of the ${name} layer.\n")
  foreach(c ${catalogues})
    string(APPEND inc "#include \"${c}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/${name}_messages.inc
       CONTENT "${inc}")
  if(NOT sources)
    # A layer whose modules are still to come: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  orvex_warnings(${name})
endfunction()
