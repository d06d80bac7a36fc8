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
#   quill_add_test(NAME n SOURCES ... LIBS ... LABELS ... [GUI] [TIMEOUT s] [COST c] [ENV ...] [ARGS ...])
# GUI tests run under an Xvfb server of their own each (cmake/xvfb-test.sh), so
# that they run side by side. Every test gets a private XDG_RUNTIME_DIR (Qt
# insists on one under root) and a shared PoCL cache. COST is about the seconds
# a test takes alone: CTest starts the costly ones first, so that the longest do
# not run last on their own.
function(quill_add_test)
  cmake_parse_arguments(ARG "GUI" "NAME;TIMEOUT;COST" "SOURCES;LIBS;LABELS;ENV;ARGS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${ARG_NAME} PRIVATE
    QUILL_SHARED_DATA="${PROJECT_SOURCE_DIR}/../shared/data"
    QUILL_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    QUILL_ARTIFACT_DIR="${PROJECT_BINARY_DIR}/test-artifacts")
  quill_add_test_run(TARGET ${ARG_NAME} ${ARGN})
endfunction()

# One more run of a test executable that quill_add_test made, e.g. the cases
# that depend on the local time zone run again in another zone.
#   quill_add_test_run(NAME n TARGET executable LABELS ... [GUI] [TIMEOUT s] [COST c] [ENV ...] [ARGS ...])
function(quill_add_test_run)
  cmake_parse_arguments(ARG "GUI" "NAME;TARGET;TIMEOUT;COST" "SOURCES;LIBS;LABELS;ENV;ARGS" ${ARGN})
  if(ARG_GUI)
    add_test(NAME ${ARG_NAME}
             COMMAND ${QUILL_BASH} ${PROJECT_SOURCE_DIR}/cmake/xvfb-test.sh ${QUILL_XVFB}
                     $<TARGET_FILE:${ARG_TARGET}> ${ARG_ARGS})
  else()
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_TARGET} ${ARG_ARGS})
  endif()
  set(_runtime "${PROJECT_BINARY_DIR}/xdg-runtime")
  file(MAKE_DIRECTORY "${_runtime}")
  file(CHMOD "${_runtime}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/test-artifacts")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  if(NOT ARG_COST)
    set(ARG_COST 1)
  endif()
  set_tests_properties(${ARG_NAME} PROPERTIES
    LABELS "${ARG_LABELS}"
    TIMEOUT ${ARG_TIMEOUT}
    COST ${ARG_COST}
    ENVIRONMENT "XDG_RUNTIME_DIR=${_runtime};POCL_CACHE_DIR=${PROJECT_BINARY_DIR}/pocl-cache;QT_QPA_PLATFORM=xcb;${ARG_ENV}")
endfunction()
