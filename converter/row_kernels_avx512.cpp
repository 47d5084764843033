// Builds the loops of row_kernels.inc once more, exported as avx512Kernels.
#define PELOMAR_ROW_ISA 3
#define PELOMAR_ROW_KERNELS avx512Kernels
#include "converter/row_kernels.inc"
