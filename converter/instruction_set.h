#pragma once

#include <span>

namespace pelomar::converter {

// The builds of the PNG encoder's row loops, from the plainest to the widest vectors. Every one
// writes valid files with the same pixels; the files may differ in size.
enum class InstructionSet { Portable, Sse41, Avx2, Avx512 };

const char* instructionSetName(InstructionSet set);
// Whether this processor (and its operating system) runs the set.
bool instructionSetSupported(InstructionSet set);
// The widest set this processor runs, found once, when it is first asked for.
InstructionSet bestInstructionSet();
// All sets, plainest first.
std::span<const InstructionSet> allInstructionSets();

}  // namespace pelomar::converter
