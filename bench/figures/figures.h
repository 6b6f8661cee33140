// The benchmark's sets of figures, one file each; every one prints what it
// measured and asserts nothing. `also` are other builds of Quorvane.exe
// (paths), measured beside this build's where a set compares programs.
#pragma once

#include <string>
#include <vector>

namespace bench {

using Builds = std::vector<std::wstring>;
void HookCallCost(const Builds& also);     // hook_bench.cpp (this build's alone)
void EventCost(const Builds& also);        // event_cost.cpp
void ChordLatency(const Builds& also);     // chord_latency.cpp
void AtRest(const Builds& also);           // at_rest.cpp
void NewWindows(const Builds& also);       // at_rest.cpp
void ShownToCentred(const Builds& also);   // new_window.cpp
void MemoryAfterChord(const Builds& also); // at_rest.cpp
void HandOverLatency(const Builds& also);  // hand_over.cpp (this build's alone)

}  // namespace bench
