# Adds the screenshot driver vkt1shots to a build of the project, without
# touching its CMake files (tools/screenshot.sh):
#   cmake -S . -B build-run -DCMAKE_PROJECT_vkt1_INCLUDE=$PWD/tools/shots/shots.cmake
# The target is added once the top directory is processed, when the libraries exist.
function(vkt1_shots_target)
  add_executable(vkt1shots ${CMAKE_SOURCE_DIR}/tools/shots/shots.cpp)
  target_link_libraries(vkt1shots PRIVATE app link library vkt3 platform)
  add_dependencies(vkt1shots resources)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vkt1_shots_target)
