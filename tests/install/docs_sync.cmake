# SPDX-License-Identifier: MIT
# cmake -DPAGE=docs/host-protocol.md -DSOURCE=docs/minimal_host.c -P docs_sync.cmake
# Fails unless the page shows the source file whole, as one C code block.
file(READ ${PAGE} page)
file(READ ${SOURCE} source)
string(FIND "${page}" "```c\n${source}```" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PAGE} does not show ${SOURCE} as it is: copy the file into its ```c block")
endif()
message(STATUS "${PAGE} shows ${SOURCE} as it is")
