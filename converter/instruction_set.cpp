/*
 * Names the encoder's instruction sets and picks the widest one this processor can run. On x86-64
 * under GCC or Clang, support is asked of the compiler's CPU-feature builtins. Any other build
 * reports only Portable as supported. bestInstructionSet tries the sets from widest to narrowest
 * and keeps the first supported one. It works this out once and returns that answer on every later
 * call.
 */
#include "converter/instruction_set.h"

namespace pelomar::converter {

const char* instructionSetName(InstructionSet set) {
    switch (set) {
        case InstructionSet::Portable:
            return "portable";
        case InstructionSet::Sse41:
            return "sse4.1";
        case InstructionSet::Avx2:
            return "avx2";
        case InstructionSet::Avx512:
            return "avx512";
    }
    // Reached only for a value outside the four enumerators, such as one cast from an integer.
    return "?";
}

bool instructionSetSupported(InstructionSet set) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // The compiler's checks include the operating system's saving of the wider registers.
    switch (set) {
        case InstructionSet::Portable:
            return true;
        case InstructionSet::Sse41:
            return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("popcnt");
        case InstructionSet::Avx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                   __builtin_cpu_supports("bmi2");
        case InstructionSet::Avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                   __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
                   __builtin_cpu_supports("bmi2");
    }
    // Only a value outside the enumerators gets here, and it is reported as unsupported.
    return false;
#else
    // Without the builtins there is no way to check for the vector sets, so only the scalar build
    // counts.
    return set == InstructionSet::Portable;
#endif
}

InstructionSet bestInstructionSet() {
    // A function-local static is set up once, and thread-safely, on the first call, so the CPU is
    // probed only then.
    static const InstructionSet best = [] {
        for (InstructionSet set :
             {InstructionSet::Avx512, InstructionSet::Avx2, InstructionSet::Sse41}) {
            if (instructionSetSupported(set)) return set;
        }
        // Reached when none of the three vector sets is supported.
        return InstructionSet::Portable;
    }();
    return best;
}

std::span<const InstructionSet> allInstructionSets() {
    static constexpr InstructionSet kAll[] = {InstructionSet::Portable, InstructionSet::Sse41,
                                              InstructionSet::Avx2, InstructionSet::Avx512};
    return kAll;
}

}  // namespace pelomar::converter
