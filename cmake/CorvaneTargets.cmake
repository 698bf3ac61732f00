# corvane_component(<target> DIR <folder> [DEPS <targets...>])
# One static library from every .cpp/.h of a folder (an interface library when it has no .cpp).
# Headers are included as "<folder relative to src>/<file>.h".
function(corvane_component target)
  cmake_parse_arguments(C "" "DIR" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${C_DIR}/*.cpp)
  file(GLOB _hdr CONFIGURE_DEPENDS ${C_DIR}/*.h)
  file(GLOB _qrc CONFIGURE_DEPENDS ${C_DIR}/*.qrc)
  if(_src)
    add_library(${target} STATIC ${_src} ${_hdr} ${_qrc})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${C_DEPS})
  else()
    add_library(${target} INTERFACE ${_hdr})
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${C_DEPS})
  endif()
endfunction()

# corvane_test(<name> [LIBS <targets...>])
# One GoogleTest program from every .cpp of tests/<name>/, run by CTest with an
# offscreen Qt platform; the test main gives each run a private APPDATA folder.
function(corvane_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name}_tests ${_src})
  target_link_libraries(${name}_tests PRIVATE testmain ${T_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name}_tests PRIVATE
    CORVANE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    CORVANE_SAMPLES="${PROJECT_SOURCE_DIR}/samples"
    CORVANE_PROGRAM_DATA="${PROJECT_SOURCE_DIR}/programdata")
  add_dependencies(${name}_tests programdata)
  gtest_discover_tests(${name}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
    TIMEOUT 600)
endfunction()
