# Plug-ins for the simulator's memory verifier (--verify): one misuses the
# host's memory in its load call in the way --context N chooses; the other is
# the plug-in itself with its item block one byte short of its records, a
# fault that an ordinary heap hides.
add_library(verifyBreaker SHARED ${CMAKE_SOURCE_DIR}/tests/verify/verifyBreaker.cpp
  ${CMAKE_SOURCE_DIR}/tests/verify/verifyBreaker.def)
set_target_properties(verifyBreaker PROPERTIES PREFIX "")
target_compile_options(verifyBreaker PRIVATE -O2 -Wall -Wextra)
target_link_options(verifyBreaker PRIVATE -static-libgcc)

# shortItemBlock.dll: the plug-in's own sources and build, its item store's
# growth asking memRealloc for one byte less than the records need.
set(ITEM_STORE ${CMAKE_SOURCE_DIR}/receivables/itemStore.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ITEM_STORE})
file(READ ${ITEM_STORE} ITEM_STORE_TEXT)
string(REPLACE "* sizeof(InvoiceItem))" "* sizeof(InvoiceItem) - 1)" SHORT_ITEM_STORE_TEXT "${ITEM_STORE_TEXT}")
if(SHORT_ITEM_STORE_TEXT STREQUAL ITEM_STORE_TEXT)
  message(FATAL_ERROR "tests/verify: receivables/itemStore.cpp no longer sizes its block as "
                      "\"* sizeof(InvoiceItem))\"; make shortItemBlock.dll's fault anew")
endif()
file(GENERATE OUTPUT ${GEN}/shortItemBlock/itemStore.cpp CONTENT "${SHORT_ITEM_STORE_TEXT}")

set(SHORT_ITEM_BLOCK_SOURCES ${PLUGIN_SOURCES})
list(REMOVE_ITEM SHORT_ITEM_BLOCK_SOURCES ${ITEM_STORE})
add_library(shortItemBlock SHARED ${SHORT_ITEM_BLOCK_SOURCES} ${GEN}/shortItemBlock/itemStore.cpp
  ${GEN}/version.rc ${CMAKE_SOURCE_DIR}/frame/korvandilek.def)
set_target_properties(shortItemBlock PROPERTIES PREFIX "")
foreach(property INCLUDE_DIRECTORIES COMPILE_OPTIONS LINK_OPTIONS LINK_LIBRARIES)
  get_target_property(value korvandilek ${property})
  set_target_properties(shortItemBlock PROPERTIES ${property} "${value}")
endforeach()
add_dependencies(shortItemBlock qatomImportLibrary QATOM)
add_custom_command(TARGET shortItemBlock POST_BUILD
  COMMAND ${Python3_EXECUTABLE} ${DELAY_IMPORT_FIXUP} $<TARGET_FILE:shortItemBlock> VERBATIM)
