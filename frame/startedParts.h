// What the frame's entries start, defined by the parts above the frame: the
// import guards (binding) at process attach, the event hook (ui) once the host
// is accepted. Declared here, beside their caller, as the frame includes
// nothing above it; the parts that define them include this.
#pragma once

extern "C" void installImportGuards();
// Puts the plug-in's event hook into the host's chain, once per module life.
void installEventHook();
