# The layers of the system, bottom to top. Every library may include and
# link only the folders below it: each target compiles against a directory
# of its own (build/layers/TARGET) that holds links to exactly the folders
# it may see, so an include of a higher layer fails to compile.

# tovi_layer_includes(TARGET FOLDERS...)
# Makes TARGET's include directory with a link to each of FOLDERS.
function(tovi_layer_includes target)
  set(folders ${ARGN})
  list(REMOVE_DUPLICATES folders)
  set(dir ${CMAKE_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  foreach(folder ${folders})
    get_filename_component(parent ${folder} DIRECTORY)
    if(parent)
      file(MAKE_DIRECTORY ${dir}/${parent})
    endif()
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

# tovi_visible_folders(OUT LIBS...): the folders that LIBS may see.
function(tovi_visible_folders out)
  set(folders)
  foreach(lib ${ARGN})
    if(TARGET ${lib})
      get_target_property(seen ${lib} TOVI_FOLDERS)
      if(seen)
        list(APPEND folders ${seen})
      endif()
    endif()
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# tovi_library(NAME DIR [DEPS...])
# Builds every .cc of DIR into the static library NAME, linked to DEPS (the
# libraries directly below it). NAME sees DIR and whatever its DEPS see.
function(tovi_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cc)
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARGN})
  tovi_visible_folders(folders ${ARGN})
  list(APPEND folders ${dir})
  list(REMOVE_DUPLICATES folders)
  set_target_properties(${name} PROPERTIES TOVI_FOLDERS "${folders}")
  tovi_layer_includes(${name} ${folders})
endfunction()

# tovi_link(TARGET [EXTRA_FOLDERS...] LIBS libs...)
# Links a program or test TARGET to LIBS; it sees what they see, plus
# EXTRA_FOLDERS (such as "tests").
function(tovi_link target)
  cmake_parse_arguments(arg "" "" "LIBS" ${ARGN})
  target_link_libraries(${target} PRIVATE ${arg_LIBS})
  tovi_visible_folders(folders ${arg_LIBS})
  tovi_layer_includes(${target} ${folders} ${arg_UNPARSED_ARGUMENTS})
endfunction()

# tovi_tests(NAME DIR [LIBS...])
# Builds every *_test.cc of tests/DIR into one GoogleTest program NAME and
# registers its cases with CTest. The tests see what LIBS see and tests/.
function(tovi_tests name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*_test.cc)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  tovi_link(${name} tests LIBS ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TOVI_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TOVI_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TOVI_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
