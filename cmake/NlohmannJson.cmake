# SPDX-License-Identifier: GPL-2.0-or-later
# nlohmann_json::nlohmann_json, header only. A cross build finds no package
# for its target system; the host's headers are the same headers, copied into
# the build so that nothing else of the host's /usr/include comes with them.
if(TARGET nlohmann_json::nlohmann_json)
  return()
endif()
if(NOT CMAKE_CROSSCOMPILING)
  # GLOBAL: the tests' folders use it too.
  find_package(nlohmann_json 3 REQUIRED GLOBAL)
  return()
endif()
find_path(QUARNELO_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT QUARNELO_NLOHMANN_JSON_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp is missing: install the Debian package nlohmann-json3-dev")
endif()
file(COPY ${QUARNELO_NLOHMANN_JSON_DIR}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/host-headers)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/host-headers)
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
