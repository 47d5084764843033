#pragma once

// Marks a hot function to be built twice on x86-64: once for any processor and once for those
// with AVX2 and BMI2 (most since 2013), the copy chosen when the program loads. Everything the
// function calls is inlined into each copy. Variable shifts, which the bit writer lives on,
// and the vector code then use the newer instructions. GCC only: clang cannot inline into the
// copies.
//
// The copy is picked by an ifunc resolver that runs before sanitizer run-times start, so the
// build turns this off (PELOMAR_HOT_CLONES_ENABLED unset) when sanitizers or fuzzing are on.
#if defined(PELOMAR_HOT_CLONES_ENABLED) && defined(__x86_64__) && defined(__linux__) && \
    defined(__GNUC__) && !defined(__clang__)
#define PELOMAR_HOT_CLONES __attribute__((target_clones("arch=x86-64-v3", "default"), flatten))
#else
#define PELOMAR_HOT_CLONES
#endif
