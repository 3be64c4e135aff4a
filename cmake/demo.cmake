# `cmake --build --preset default --target demo`: imports a camera's card
# into a library (demo/camera, demo/library) and imports it again; then lays out a sample card in
# demo/card of the build directory, with number.nxt beside it, and renames it
# with the built command under -noq, by the files' dates; then lays it out
# again and renames it by the dates the pictures were taken.  The card is
# made afresh on every run.
add_executable(tolvane_demo_card EXCLUDE_FROM_ALL demo/card.cc)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(tolvane_demo_card PRIVATE -Wall -Wextra -Wpedantic $<$<BOOL:${TOLVANE_WERROR}>:-Werror>)
endif()

set(TOLVANE_DEMO_DIR ${CMAKE_BINARY_DIR}/demo)
# First an import of a camera's card into a library, then the same again:
# everything is there already.
set(TOLVANE_DEMO_IMPORT_ARGS -import -noq -to library camera)
list(JOIN TOLVANE_DEMO_IMPORT_ARGS " " TOLVANE_DEMO_IMPORT_LINE)
set(TOLVANE_DEMO_ARGS -noq -f yyyy -f mm -f dd -u _ -n3 -u .jpg -r1 card)
list(JOIN TOLVANE_DEMO_ARGS " " TOLVANE_DEMO_LINE)
# The same card laid out again and named by when each picture was taken.
set(TOLVANE_DEMO_TAKEN_ARGS -noq -e yyyy -e mm -e dd -u _ -e hh -e mi -e ss -u _ -n2 -u .jpg -r1 card)
list(JOIN TOLVANE_DEMO_TAKEN_ARGS " " TOLVANE_DEMO_TAKEN_LINE)
file(RELATIVE_PATH TOLVANE_DEMO_SHOWN ${PROJECT_SOURCE_DIR} ${TOLVANE_DEMO_DIR})
file(MAKE_DIRECTORY ${TOLVANE_DEMO_DIR})

add_custom_target(demo
    COMMAND tolvane_demo_card camera ${TOLVANE_DEMO_DIR}
    COMMAND ${CMAKE_COMMAND} -E echo "In ${TOLVANE_DEMO_SHOWN}: tolvane ${TOLVANE_DEMO_IMPORT_LINE}"
    COMMAND tolvane ${TOLVANE_DEMO_IMPORT_ARGS}
    COMMAND tolvane_demo_card library ${TOLVANE_DEMO_DIR}
    COMMAND ${CMAKE_COMMAND} -E echo "The same again: tolvane ${TOLVANE_DEMO_IMPORT_LINE}"
    COMMAND tolvane ${TOLVANE_DEMO_IMPORT_ARGS}
    COMMAND ${CMAKE_COMMAND} -E echo ""
    COMMAND tolvane_demo_card make ${TOLVANE_DEMO_DIR}
    COMMAND ${CMAKE_COMMAND} -E echo "In ${TOLVANE_DEMO_SHOWN}: tolvane ${TOLVANE_DEMO_LINE}"
    COMMAND ${CMAKE_COMMAND} -E echo "(a -noq run pauses 10 seconds before it ends)"
    COMMAND tolvane ${TOLVANE_DEMO_ARGS}
    COMMAND tolvane_demo_card show ${TOLVANE_DEMO_DIR}
    COMMAND ${CMAKE_COMMAND} -E echo ""
    COMMAND tolvane_demo_card again ${TOLVANE_DEMO_DIR}
    COMMAND ${CMAKE_COMMAND} -E echo "In ${TOLVANE_DEMO_SHOWN}: tolvane ${TOLVANE_DEMO_TAKEN_LINE}"
    COMMAND tolvane ${TOLVANE_DEMO_TAKEN_ARGS}
    COMMAND tolvane_demo_card show ${TOLVANE_DEMO_DIR}
    WORKING_DIRECTORY ${TOLVANE_DEMO_DIR}
    USES_TERMINAL
    VERBATIM
)

# `cmake --build --preset default --target demo-undo`, after the demo: puts
# the card's original names back from its tolvane.his, under -noq.
set(TOLVANE_DEMO_UNDO_ARGS -undo -noq card)
list(JOIN TOLVANE_DEMO_UNDO_ARGS " " TOLVANE_DEMO_UNDO_LINE)
add_custom_target(demo-undo
    COMMAND ${CMAKE_COMMAND} -E echo "In ${TOLVANE_DEMO_SHOWN}: tolvane ${TOLVANE_DEMO_UNDO_LINE}"
    COMMAND ${CMAKE_COMMAND} -E echo "(a -noq run pauses 10 seconds before it ends)"
    COMMAND tolvane ${TOLVANE_DEMO_UNDO_ARGS}
    COMMAND tolvane_demo_card show ${TOLVANE_DEMO_DIR}
    WORKING_DIRECTORY ${TOLVANE_DEMO_DIR}
    USES_TERMINAL
    VERBATIM
)
