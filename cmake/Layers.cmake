# The layers hold by themselves: a library shows its users only the headers it
# lists as public, and its own sources see their folder and the public headers
# of what they link, nothing else. An include across the layers then fails to
# compile ("No such file or directory").
#
# Headers keep their paths from the repository root ("engine/input/Mailbox.h"): each
# library gets two small trees of links under the build folder, one with its
# public headers (for its users) and one with its whole folder (for itself).

# quill_public_headers(target header...): headers given from the repository root.
function(quill_public_headers target)
  set(root ${CMAKE_BINARY_DIR}/layers/public/${target})
  foreach(header ${ARGN})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${header})
      message(FATAL_ERROR "${target}: no header ${header}")
    endif()
    get_filename_component(folder ${root}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC)
  endforeach()
  target_include_directories(${target} INTERFACE ${root})
endfunction()

# quill_own_folder(target folder): the target's sources see all of `folder`
# (a folder of the repository root) by its name.
function(quill_own_folder target folder)
  set(root ${CMAKE_BINARY_DIR}/layers/own/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PRIVATE ${root})
endfunction()

# Tests, benchmarks and build tools look inside every layer.
function(quill_sees_everything target)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()
