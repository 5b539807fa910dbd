# Writes a C++ header that holds text files as string constants, so that the
# page's style sheet and scripts live in the source tree as files of their own
# and still travel inside the program.
#
#   cmake -DOUTPUT=header.h -DNAMESPACE=ns -DFILES="kName=path|kOther=path" -P EmbedText.cmake
set(delimiter "ostrel_embedded")
set(body "#pragma once\n// Made by cmake/EmbedText.cmake from the files named below; edit those instead.\n")
string(APPEND body "#include <string_view>\n\nnamespace ${NAMESPACE} {\n")
string(REPLACE "|" ";" entries "${FILES}")
foreach(entry IN LISTS entries)
  string(REGEX MATCH "^([A-Za-z_][A-Za-z0-9_]*)=(.*)$" matched "${entry}")
  if(NOT matched)
    message(FATAL_ERROR "EmbedText: '${entry}' is not NAME=PATH")
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  file(READ "${path}" text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "EmbedText: ${path} contains the raw string's closing sequence")
  endif()
  get_filename_component(file_name "${path}" NAME)
  string(APPEND body "\n// ${file_name}\ninline constexpr std::string_view ${name} = R\"${delimiter}(${text})${delimiter}\";\n")
endforeach()
string(APPEND body "\n}  // namespace ${NAMESPACE}\n")
# Only a changed text touches the header, so that nothing is rebuilt for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL body)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${body}")
