// SONOTRACE_VECTOR_CLONES marks a loop function that the compiler vectorises: on x86-64 it is
// built twice, for AVX2 and for the baseline, and the loader binds the one the host's
// processor runs. Elsewhere, or defined empty on the command line (to test the baseline
// build on an AVX2 host), it is the one plain build.
#pragma once

#ifndef SONOTRACE_VECTOR_CLONES
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define SONOTRACE_VECTOR_CLONES [[gnu::target_clones("avx2", "default")]]
#endif
#endif
#endif
#ifndef SONOTRACE_VECTOR_CLONES
#define SONOTRACE_VECTOR_CLONES
#endif
