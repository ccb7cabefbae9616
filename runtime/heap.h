// The runtime's private heap, behind malloc, free, calloc and realloc.
#pragma once

// Makes the heap, unless it exists already.
void openRuntimeHeap();
// Destroys the heap, with every block in it, if it exists.
void closeRuntimeHeap();
