# Compile work: most of a build from scratch was the Qt, GLib and standard
# headers, parsed again for every file, and the same inline code compiled again
# in every object. Two things cut it, both set here for every target the
# project defines, so that a folder's CMakeLists need not know of them:
#
# - Precompiled headers (cmake/pch/): a target gets the set of headers that
#   matches the Qt modules it uses (QtCore.h, QtGui.h, QtWidgets.h, QtTest.h
#   for the tests, GMime.h for the libraries that link GMime themselves).
#   GCC takes a precompiled header only for code compiled as it was: the same
#   position-independence (programs are compiled -fPIC here too, as the
#   libraries, and still linked as position-independent executables) and the
#   same definitions that its headers test (QT_GUI_LIB, QT_WIDGETS_LIB,
#   QT_NETWORK_LIB for Qt Test; -pthread and _LARGEFILE64_SOURCE of GMime's
#   flags for the C library's headers). So each header set is compiled once
#   per such combination, by a small library of its own that links exactly
#   those modules, and every target of the combination reuses it
#   (PRECOMPILE_HEADERS_REUSE_FROM). GCC warns where it cannot take one
#   (-Winvalid-pch), so a mismatch fails a build with QUILL_WERROR.
# - Test code (what is built against Qt Test: the test classes, their
#   programs and fixtures) is optimised lightly and carries line tables only
#   (-O1 -g1) in RelWithDebInfo: the libraries it tests keep the build type's
#   flags, and a failure or a backtrace still names file and line.
# - Unity builds of the libraries: their files are compiled in batches of
#   QUILL_UNITY_BATCH, one object per batch. A file whose local names clash
#   with another's in a batch is compiled on its own (QUILL_UNITY_ALONE), and
#   so is a file that opens a namespace of the project to the whole file
#   (`using namespace reader;`), which would open it to the files after it.
#
# QUILL_PCH=OFF or QUILL_UNITY=OFF builds without either. The fuzz build
# (clang) takes no precompiled headers: clang refuses one on any difference of
# definitions, which the reuse across targets has by design.

option(QUILL_PCH "Precompile the Qt, GMime and standard headers (GCC)" ON)
option(QUILL_UNITY "Compile the libraries' files in batches" ON)
set(QUILL_UNITY_BATCH 16 CACHE STRING "Files of a library compiled as one")

# Files compiled alone in a unity build, by their names (wherever their folder
# is): each has a file-local name (in an unnamed namespace) that another file
# of its library has too, which would meet in one batch.
set(QUILL_UNITY_ALONE
  # engine/output: the list, quote-bar and size helpers of DOCX and RTF, the
  # resource lookups that read no files; classes whose members have local
  # types, which GCC takes for a header's types in a batch (-Wsubobject-linkage)
  DocxWriter.cpp DocxNumbering.cpp ExportCopy.cpp CombinedPdf.cpp PdfCanvas.cpp
  # engine/input: depth, size and entry limits, the byte readers of the
  # Outlook formats, the HTML nesting's open tags, attachment names
  CalendarParts.cpp MsgReader.cpp RtfEncapsulation.cpp TnefParts.cpp PstWalk.cpp PstMessage.cpp
  HtmlNesting.cpp RecurrencePattern.cpp TnefReader.cpp OutlookMime.cpp ContactItem.cpp
  RtfImport.cpp
  # convert: the reading of a child process's reply lines
  ArchiveProcess.cpp EngineProcess.cpp
)

set(QUILL_PCH_HEADERS ${CMAKE_SOURCE_DIR}/cmake/pch)

# All targets defined in `dir` and the folders below it.
function(_quill_targets_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _quill_targets_in(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# What `target` compiles against: the Qt modules (Core, Gui, Widgets, Test,
# Network) and GMime (as GMIME) that reach its compiler through its own links
# and the usage requirements of what it links. A link-only dependency gives
# no definitions and does not count.
function(_quill_compiled_against target out)
  set(found)
  get_target_property(type ${target} TYPE)
  set(queue)
  if(NOT type STREQUAL INTERFACE_LIBRARY)
    get_target_property(queue ${target} LINK_LIBRARIES)
  endif()
  set(seen)
  while(queue)
    list(POP_FRONT queue item)
    if(NOT item OR item MATCHES "^\\$<LINK_ONLY:" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^Qt6::(Core|Gui|Widgets|Test|Network)(Private)?$")
      list(APPEND found ${CMAKE_MATCH_1})
      if(CMAKE_MATCH_1 STREQUAL Widgets)
        list(APPEND found Gui)
      endif()
      list(APPEND found Core)
    elseif(item STREQUAL PkgConfig::GMIME)
      list(APPEND found GMIME)
    elseif(TARGET ${item})
      get_target_property(imported ${item} IMPORTED)
      if(NOT imported)
        get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
        if(more)
          list(APPEND queue ${more})
        endif()
      endif()
    endif()
  endwhile()
  list(REMOVE_DUPLICATES found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The name of the library that compiles the header set `set` for targets
# built against `modules`: quill_pch_QtGui_Core_Gui.
function(_quill_pch_donor_name set modules out)
  set(name quill_pch_${set})
  foreach(module Core Gui Widgets Test Network GMIME)
    if(module IN_LIST modules)
      string(APPEND name _${module})
    endif()
  endforeach()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# The library that compiles the header set `set` for targets built against
# `modules`; made on first use.
function(_quill_pch_donor set modules out)
  _quill_pch_donor_name(${set} "${modules}" donor)
  if(NOT TARGET ${donor})
    set(source ${CMAKE_BINARY_DIR}/pch/${donor}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// compiles the precompiled headers only\n")
    add_library(${donor} STATIC EXCLUDE_FROM_ALL ${source})
    set_target_properties(${donor} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
    foreach(module ${modules})
      if(NOT module STREQUAL GMIME AND NOT TARGET Qt6::${module})
        find_package(Qt6 REQUIRED COMPONENTS ${module}) # found by a folder below only
      endif()
      if(module STREQUAL GMIME)
        target_link_libraries(${donor} PRIVATE PkgConfig::GMIME)
      else()
        target_link_libraries(${donor} PRIVATE Qt6::${module})
      endif()
    endforeach()
    target_include_directories(${donor} PRIVATE ${CMAKE_SOURCE_DIR})
    target_precompile_headers(${donor} PRIVATE ${QUILL_PCH_HEADERS}/${set}.h)
    _quill_pch_options(${donor} ${set})
    if(set STREQUAL QtTest)
      _quill_test_code_options(${donor})
    endif()
  endif()
  set(${out} ${donor} PARENT_SCOPE)
endfunction()

# Test code: lighter optimisation and line tables only, where the build type
# has debug information.
function(_quill_test_code_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1> $<$<CONFIG:RelWithDebInfo>:-g1>)
endfunction()

# Qt Test defines its users' folders (QT_TESTCASE_BUILDDIR, _SOURCEDIR), which
# its headers test, so that no two test targets would agree on them; they serve
# QFINDTESTDATA alone, which the tests do not use.
function(_quill_pch_options target set)
  if(set STREQUAL QtTest)
    target_compile_options(${target} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
  endif()
endfunction()

# Chooses the header set of `target` and the target that compiles it (made
# later, by _quill_pch_donor), kept in the target's QUILL_PCH_* properties;
# counts its units towards that donor.
function(_quill_plan_precompile target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
    return()
  endif()
  _quill_compiled_against(${target} modules)
  get_target_property(links ${target} LINK_LIBRARIES)
  if("Test" IN_LIST modules AND "Widgets" IN_LIST modules)
    set(set QtTest)
  elseif("PkgConfig::GMIME" IN_LIST links AND "Gui" IN_LIST modules)
    set(set GMime)
  elseif("Widgets" IN_LIST modules)
    set(set QtWidgets)
  elseif("Gui" IN_LIST modules)
    set(set QtGui)
  elseif("Core" IN_LIST modules)
    set(set QtCore)
  else()
    return()
  endif()
  _quill_pch_donor_name(${set} "${modules}" key)
  # The units it compiles: its files, or its batches in a unity build.
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources units)
  if(QUILL_UNITY AND type STREQUAL STATIC_LIBRARY)
    math(EXPR units "(${units} + ${QUILL_UNITY_BATCH} - 1) / ${QUILL_UNITY_BATCH}")
  endif()
  get_property(counted GLOBAL PROPERTY ${key}_UNITS)
  if(NOT counted)
    set(counted 0)
  endif()
  math(EXPR counted "${counted} + ${units}")
  set_property(GLOBAL PROPERTY ${key}_UNITS ${counted})
  set_target_properties(${target} PROPERTIES
    QUILL_PCH_DONOR ${key} QUILL_PCH_SET ${set} QUILL_PCH_MODULES "${modules}")
endfunction()

# Whether the moc of `target` has a class of a header to compile: else its
# mocs_compilation.cpp is empty, and loading precompiled headers for it would
# cost a second for nothing.
function(_quill_mocs_header target out)
  get_target_property(folder ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(headers)
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
    if(path MATCHES "\\.h$")
      list(APPEND headers ${path})
    elseif(path MATCHES "^(.*)\\.cpp$" AND EXISTS ${CMAKE_MATCH_1}.h)
      list(APPEND headers ${CMAKE_MATCH_1}.h)
    endif()
  endforeach()
  foreach(header ${headers})
    if(EXISTS ${header})
      file(STRINGS ${header} classes REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
      if(classes)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# A header set is compiled where enough units use it to pay for it: it costs
# about as much as compiling three files without it.
set(QUILL_PCH_MIN_UNITS 4)

function(_quill_precompile target)
  get_target_property(donor ${target} QUILL_PCH_DONOR)
  if(NOT donor)
    return()
  endif()
  get_property(units GLOBAL PROPERTY ${donor}_UNITS)
  if(units LESS QUILL_PCH_MIN_UNITS)
    return()
  endif()
  get_target_property(set ${target} QUILL_PCH_SET)
  get_target_property(modules ${target} QUILL_PCH_MODULES)
  _quill_pch_donor(${set} "${modules}" donor)
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${donor})
  _quill_pch_options(${target} ${set})
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    _quill_mocs_header(${target} has_header)
    if(NOT has_header)
      get_target_property(built ${target} BINARY_DIR)
      set_source_files_properties(${built}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endif()
endfunction()

# Whether targets get precompiled headers: with GCC, unless QUILL_PCH is off.
# Programs are then compiled as the libraries are (-fPIC), so that the two
# share them.
set(QUILL_PCH_IN_EFFECT OFF)
if(QUILL_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL GNU)
  set(QUILL_PCH_IN_EFFECT ON)
  set(CMAKE_CXX_COMPILE_OPTIONS_PIE ${CMAKE_CXX_COMPILE_OPTIONS_PIC})
endif()

# Applies the above to every target defined so far; called once, at the end
# of the top-level CMakeLists.txt.
function(quill_speed_up_build)
  _quill_targets_in(${CMAKE_SOURCE_DIR} targets)
  if(QUILL_PCH_IN_EFFECT)
    foreach(target ${targets})
      _quill_plan_precompile(${target})
    endforeach()
    foreach(target ${targets})
      _quill_precompile(${target})
    endforeach()
  endif()
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" AND NOT target MATCHES "^quill_pch_")
      _quill_compiled_against(${target} modules)
      if("Test" IN_LIST modules)
        _quill_test_code_options(${target})
      endif()
    endif()
    if(QUILL_UNITY AND type STREQUAL STATIC_LIBRARY AND NOT target MATCHES "^quill_pch_")
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUILL_UNITY_BATCH})
      get_target_property(folder ${target} SOURCE_DIR)
      get_target_property(sources ${target} SOURCES)
      foreach(source ${sources})
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
        get_filename_component(name ${source} NAME)
        set(opens)
        if(name MATCHES "\\.cpp$" AND EXISTS ${path})
          file(STRINGS ${path} opens REGEX "^using namespace ")
          list(FILTER opens EXCLUDE REGEX "^using namespace (std|Qt)(::|;)")
        endif()
        if(opens OR name IN_LIST QUILL_UNITY_ALONE)
          set_source_files_properties(${path} DIRECTORY ${folder} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()
