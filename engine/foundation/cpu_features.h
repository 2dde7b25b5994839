#pragma once

namespace qvl {

// Whether this processor runs AVX instructions, for the loops that have an AVX form beside the
// plain one. Asked once.
inline bool cpuHasAvx() {
  static const bool has = [] {
#if defined(__x86_64__)
    __builtin_cpu_init();  // needed before the query when it runs during static initialisation
    return __builtin_cpu_supports("avx") != 0;
#else
    return false;
#endif
  }();
  return has;
}

// The same for AVX-512 Foundation.
inline bool cpuHasAvx512() {
  static const bool has = [] {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
#else
    return false;
#endif
  }();
  return has;
}

}  // namespace qvl
