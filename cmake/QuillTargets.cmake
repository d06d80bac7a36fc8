# One static library per source folder, made of every source file in it.
# A folder with no sources yet gives an interface library, so dependants link it unchanged.
function(quill_folder_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM _src ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  set(_cpp ${_src})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# A test executable registered with CTest.
#   quill_add_test(NAME n SOURCES ... LIBS ... LABELS ... [GUI])
# GUI tests run under an Xvfb server of their own each (cmake/xvfb-test.sh), side by side. Every test gets a private
# XDG_RUNTIME_DIR (Qt insists on one under root) and a shared PoCL cache.
function(quill_add_test)
  cmake_parse_arguments(ARG "GUI" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV;ARGS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${ARG_NAME} PRIVATE
    QUILL_SHARED_DATA="${PROJECT_SOURCE_DIR}/../shared/data"
    QUILL_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    QUILL_ARTIFACT_DIR="${PROJECT_BINARY_DIR}/test-artifacts")
  if(ARG_GUI)
    add_test(NAME ${ARG_NAME}
             COMMAND ${QUILL_BASH} ${PROJECT_SOURCE_DIR}/cmake/xvfb-test.sh ${QUILL_XVFB}
                     $<TARGET_FILE:${ARG_NAME}> ${ARG_ARGS})
  else()
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME} ${ARG_ARGS})
  endif()
  set(_runtime "${PROJECT_BINARY_DIR}/xdg-runtime")
  file(MAKE_DIRECTORY "${_runtime}")
  file(CHMOD "${_runtime}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/test-artifacts")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${ARG_NAME} PROPERTIES
    LABELS "${ARG_LABELS}"
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "XDG_RUNTIME_DIR=${_runtime};POCL_CACHE_DIR=${PROJECT_BINARY_DIR}/pocl-cache;QT_QPA_PLATFORM=xcb;${ARG_ENV}")
endfunction()
