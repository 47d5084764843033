// Builds the loops of row_kernels.inc once more, exported as avx2Kernels.
#define PELOMAR_ROW_ISA 2
#define PELOMAR_ROW_KERNELS avx2Kernels
#include "converter/row_kernels.inc"
