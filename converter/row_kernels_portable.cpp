// Builds the portable kernels from row_kernels.inc and maps each instruction set to the kernels a
// caller gets.
#define PELOMAR_ROW_ISA 0
#define PELOMAR_ROW_KERNELS portableKernels
#include "converter/row_kernels.inc"

namespace pelomar::converter::row_kernels {

const Kernels& kernels(InstructionSet set) {
#if defined(PELOMAR_X86_ROW_KERNELS)
    switch (set) {
        case InstructionSet::Sse41:
            return sse41Kernels();
        case InstructionSet::Avx2:
            return avx2Kernels();
        case InstructionSet::Avx512:
            return avx512Kernels();
        case InstructionSet::Portable:
            break;
    }
#else
    (void)set;
#endif
    // Reached for Portable, and for every set when PELOMAR_X86_ROW_KERNELS is undefined.
    return portableKernels();
}

}  // namespace pelomar::converter::row_kernels
