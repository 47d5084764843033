// Builds the loops of row_kernels.inc once more, exported as sse41Kernels.
#define PELOMAR_ROW_ISA 1
#define PELOMAR_ROW_KERNELS sse41Kernels
#include "converter/row_kernels.inc"
