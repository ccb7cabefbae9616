#include "frame/processorState.h"

#if defined(_WIN32) && defined(__i386__)
// The word hostCalls.S sets again after every host call: the same as the entries'.
extern "C" const std::uint16_t pluginFpuWord = pluginControlWord;
#endif
