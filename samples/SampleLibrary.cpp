// QuillanSample.dll: the tiny library the sample installer drops into the
// system folder; the sample application loads it and asks for its greeting.
#include "SampleLayout.h"

extern "C" __declspec(dllexport) const char* QuillanSampleGreeting() { return sample::kGreeting; }
